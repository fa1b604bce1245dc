/*
 * Keeps the login data behind one mutex and reads profile texts out of the backend's JSON user
 * object. Getters and setters hold the lock for a single copy, so two calls in a row may see
 * different states. The profile views take a copy through current_user() and search it after the
 * lock is released.
 */
#include "store/user_info.h"
#include "settings/shared_scope.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QMutexLocker>

namespace {

// A profile value as text: texts as they are, numbers by their digits, anything
// else (missing, null, an object) empty.
QString text_of(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // A JSON true or false is accepted too and comes out as "true" or "false".
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return {};
}

} // namespace

UserInfo::UserInfo(QObject *parent)
    : QObject(parent)
{
}

QString UserInfo::username() const
{
    const QMutexLocker lock(&m_mutex);
    return m_username;
}

void UserInfo::set_username(const QString &username)
{
    const QMutexLocker lock(&m_mutex);
    m_username = username;
}

QString UserInfo::password() const
{
    const QMutexLocker lock(&m_mutex);
    return m_password;
}

void UserInfo::set_password(const QString &password)
{
    const QMutexLocker lock(&m_mutex);
    m_password = password;
}

QString UserInfo::token() const
{
    const QMutexLocker lock(&m_mutex);
    return m_token;
}

void UserInfo::set_token(const QString &token)
{
    const QMutexLocker lock(&m_mutex);
    m_token = token;
}

QJsonObject UserInfo::current_user() const
{
    const QMutexLocker lock(&m_mutex);
    return m_current_user;
}

void UserInfo::set_current_user(const QJsonObject &user)
{
    const QMutexLocker lock(&m_mutex);
    m_current_user = user;
}

QString UserInfo::nickname() const
{
    // current_user() locks m_mutex itself and QMutex is not recursive, so locking here as well
    // would block for good.
    return text_of(current_user().value(QStringLiteral("nickName")));
}

QString UserInfo::user_role() const
{
    const QJsonArray roles = current_user().value(QStringLiteral("roles")).toArray();
    // A missing or non-array roles value has become an empty array by now, and first() must not be
    // called on one.
    if (roles.isEmpty())
        return {};
    return text_of(roles.first().toObject().value(QStringLiteral("roleName")));
}

QString UserInfo::dept_name() const
{
    return text_of(current_user().value(QStringLiteral("dept")).toObject().value(QStringLiteral("deptName")));
}

QString UserInfo::phone() const
{
    return text_of(current_user().value(QStringLiteral("phonenumber")));
}

QString UserInfo::avatar() const
{
    return text_of(current_user().value(QStringLiteral("avatar")));
}

UserInfo &USER_INFO()
{
    return shared::get<UserInfo>("USER_INFO");
}
