#pragma once

#include <QWidget>

// What a successful login opens until the main window exists: a plain window that
// names the logged-in account. Closing it ends the program (the owner's quit path runs
// on `closing`).
class HomeStandIn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeStandIn)
public:
    explicit HomeStandIn(const QString &username, QWidget *parent = nullptr);

    const QString &username() const { return m_username; }

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_username;
};
