#pragma once

#include <utility>

#include <QHash>
#include <QList>
#include <QString>
#include <QThread>
#include <QVariant>

#include "backend/web_server.h"

class DBMain;
class UserInfo;

// What the operations reach besides the network; both must outlive the requests.
struct RequestServices
{
    UserInfo &user;
    DBMain &store;
};

// One backend request: the named operation run once on this thread with the caller's
// arguments (positional, then by name), its result kept for the caller that joins it.
//
// Results are QVariants: a QString (status, message, version, path), a bool, a DataFrame,
// or an invalid QVariant ("nothing"), which means the operation failed with an error: a
// reply of an unexpected shape, an unknown name, wrong arguments. Network failures give
// each operation's own failure result instead. Nothing is ever thrown to the caller.
//
// The operations and their results:
//   init(username, password)               nothing; fills USER_INFO's name and password
//   login()                                the reply's "msg", the duplicate-login text,
//                                          "网络连接失败" for a reply without a token
//   user_info()                            "操作成功", "网络连接失败", or the store's
//                                          failure text "写入用户数据失败，请检查写入权限再重试"
//   heartbeat(), logout()                  "操作成功", "用户重复登陆" (heartbeat), the
//                                          server's "msg" or "网络连接失败"
//   version_info()                         the newest version or "网络连接失败"
//   update_pwd(oldPassword, newPassword)   "操作成功" or the server's "msg" ("" if none)
//   update_avatar(image_path)              the new avatar's server path (nothing when the
//                                          reply has none), or ""
//   update_tech(symbol), update_study(symbol)  true or false
//   upload_image(image_path)               the server's file name (nothing when the reply
//                                          has none), or false
//   download_image(url)                    the local path of the stored image, or ""
//   list_tech(method), list_study(method), list_video(category),
//   list_tech_me / list_tech_search / list_study_me(method, code, market)
//                                          a DataFrame, rows by "id" descending
//   fetch_all_codes()                      "操作成功" or the first market's failure text
//   get_search_data(search_value)          a DataFrame, or nothing when no reply came
class DataRequest final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataRequest)
public:
    // images_path: the folder download_image writes into (made by the caller).
    DataRequest(const QString &method_name, const QVariantList &args, const QVariantMap &kwargs,
                const BackendSettings &settings, const RequestServices &services, const QString &images_path,
                QObject *parent = nullptr);
    ~DataRequest() override;

    // The operation's result; read after the thread has been joined.
    QVariant result() const { return m_result; }
    // Thread-safe: aborts the call in flight; the operation ends with its failure result.
    void cancel() { m_server.cancel(); }

    static bool has_operation(const QString &name);

    // The line a request prints before it runs: the name, the positional arguments and the
    // named ones as compact JSON, each argument as its operation declares (a password
    // never, an address without its query). An operation whose arguments are all hidden
    // shows its name alone.
    static QString diagnostic_line(const QString &name, const QVariantList &args, const QVariantMap &kwargs);

protected:
    void run() override;

private:
    // The operations; each takes its bound arguments in parameter order (an invalid
    // QVariant for one not given).
    QVariant init(const QVariantList &a);
    QVariant login(const QVariantList &a);
    QVariant user_info(const QVariantList &a);
    QVariant heartbeat(const QVariantList &a);
    QVariant logout(const QVariantList &a);
    QVariant update_pwd(const QVariantList &a);
    QVariant update_avatar(const QVariantList &a);
    QVariant version_info(const QVariantList &a);
    QVariant update_tech(const QVariantList &a);
    QVariant update_study(const QVariantList &a);
    QVariant upload_image(const QVariantList &a);
    QVariant download_image(const QVariantList &a);
    QVariant list_tech(const QVariantList &a);
    QVariant list_tech_me(const QVariantList &a);
    QVariant list_tech_search(const QVariantList &a);
    QVariant list_study(const QVariantList &a);
    QVariant list_study_me(const QVariantList &a);
    QVariant list_video(const QVariantList &a);
    QVariant fetch_all_codes(const QVariantList &a);
    QVariant get_search_data(const QVariantList &a);

    // How the diagnostic line shows an argument.
    enum class Shown { Plain, Hidden, WithoutQuery };
    struct Param
    {
        QString name;
        Shown shown = Shown::Plain;
    };
    // Whether a list call adds "&phone=" and the user's own phone number to its address.
    enum class Phone { Left, Added };
    struct Operation;
    static const QHash<QString, Operation> &operations();

    QVariant update_symbol(const QString &path, const QString &label, const QVariant &symbol);
    // One list member: base text, the user's phone when the operation adds it, then each
    // non-empty filter as key + encoded value.
    QVariant list(const QString &label, QString path, const QList<std::pair<QString, QVariant>> &filters);
    QString own_phone(); // throws when the user record has no phone number

    UserInfo &user() const;
    DBMain &store() const;

    WebServer m_server;
    QString m_method_name;
    const Operation *m_operation = nullptr; // while run() runs
    QVariantList m_args;
    QVariantMap m_kwargs;
    QVariant m_result;
    QString m_images_path;
    RequestServices m_services;
};
