#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

// The one in-memory record of the person logging in: the typed user name and password,
// the login token and the backend's user object, with read-only views of that object.
// Request threads write it and the GUI thread reads it, so every field is copied in
// and out under one lock. The password and the token are never logged or shown.
class UserInfo final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfo)
public:
    explicit UserInfo(QObject *parent = nullptr);

    QString username() const;
    void set_username(const QString &username);
    QString password() const;
    void set_password(const QString &password);
    QString token() const;
    void set_token(const QString &token);
    QJsonObject current_user() const;
    void set_current_user(const QJsonObject &user);

    // Views of current_user, read at the moment of the call. A path that is missing
    // (no profile yet, no key, no role) gives an empty text.
    QString nickname() const;
    QString user_role() const; // the first role's roleName
    QString dept_name() const;
    QString phone() const;
    QString avatar() const;

private:
    mutable QMutex m_mutex;
    QString m_username;
    QString m_password;
    QString m_token;
    QJsonObject m_current_user;
};

// The one user record, created by the start-up code.
UserInfo &USER_INFO();
