#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QVariant>

#include "settings/shared_scope.h"

class QApplication;
class QWidget;

// The main program's start-up, in its fixed order. Every shared object is made here
// before the application object exists; then the scale setting is applied, the
// application object made and the first window shown. run() is the whole program;
// the steps are public so a test can walk through them.
class Startup final
{
public:
    enum class Step {
        Config = 1,
        Logging,
        Store,
        UserRecord,
        RequestService,
        Feed,
        Resources,
        WebEngine,
        Scale,
        HighDpiPixmaps,
        Application,
        NativeSiblings,
        LoginWindow,
        EventLoop,
    };

    Startup();
    ~Startup();
    Startup(const Startup &) = delete;
    Startup &operator=(const Startup &) = delete;

    // The whole program: steps 1 to 14; the event loop's result, or 1 when a step
    // before the loop fails (the reason goes to the error stream).
    int run(int &argc, char **argv);

    // Steps 1 to 10, before the application object. False with *error on failure.
    bool prepare(QString *error);
    // Steps 11 and 12.
    QApplication &create_application(int &argc, char **argv);
    // Step 13.
    QWidget &show_first_window();

    const QList<Step> &trace() const { return m_trace; }
    // Called at the end of each step, with the step (a test looks at what it left behind).
    void set_step_observer(std::function<void(Step)> observer) { m_observer = std::move(observer); }

private:
    // Members go in reverse: the window first, then the feed, the request service, the
    // user record and the store (their threads ended before the application object), the
    // application object, and the settings last.
    SharedScope m_settings;
    std::unique_ptr<QApplication> m_app;
    SharedScope m_services;
    std::unique_ptr<QWidget> m_window;
    QList<Step> m_trace;
    std::function<void(Step)> m_observer;

    void reached(Step step);
};

// The environment the scale setting asks for: nothing for "Auto", otherwise
// QT_ENABLE_HIGHDPI_SCALING=0 and QT_SCALE_FACTOR in the value's shortest form.
void apply_scale_setting(const QVariant &dpi_scale);
