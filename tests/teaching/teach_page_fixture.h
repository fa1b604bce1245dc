#pragma once

// The teaching page's cards and the video player under test: the teaching environment
// (shared objects on a loopback admin peer), a capture of the error lines, and helpers that
// script the course and case lists per category or method.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "support/log_capture.h"
#include "platform/platform.h"
#include "teaching/video_player.h"
#include "teaching_fixture.h"

namespace teachingtest {

using testsupport::AdminPeer;
using testsupport::PeerReply;
using testsupport::PeerRequest;

// How one list request is answered.
enum class Answer { Rows, Empty, Null };

struct Teaching : TeachingEnv
{
    testsupport::LogCapture log{QtCriticalMsg, true};

    Teaching()
    {
        platform::use_ffmpeg_media_backend();
        log.clear();
    }

    // The error lines that contain `text`.
    QStringList errors_with(const QString &text) const { return log.lines_with(text); }

    // Answers a list route by the value of one query parameter: rows, an empty list, or a
    // reply that makes the operation fail (no result). Unlisted values get an empty list.
    void script_list(const QString &route, const QString &parameter, const QHash<QString, Answer> &answers,
                     const QHash<QString, QJsonArray> &rows = {})
    {
        admin.set_handler(route, [answers, rows, parameter](const PeerRequest &request) {
            const QString key = request.query_value(parameter);
            switch (answers.value(key, Answer::Empty)) {
            case Answer::Rows:
                return PeerReply::json(AdminPeer::list_reply(rows.value(key)));
            case Answer::Null:
                // "rows" that is no list: the list operation fails and gives no result.
                return PeerReply::json(QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("total"), 1},
                                                   {QStringLiteral("rows"), QStringLiteral("broken")}});
            case Answer::Empty:
                break;
            }
            return PeerReply::json(AdminPeer::list_reply({}));
        });
    }

    // The values of `parameter` in the requests of `route`, in order.
    QStringList asked(const QString &route, const QString &parameter) const
    {
        QStringList out;
        for (const PeerRequest &request : admin.requests(route))
            out << request.query_value(parameter);
        return out;
    }
};

inline QJsonObject course(int id, const QString &title, const QJsonValue &url)
{
    QJsonObject row{{QStringLiteral("id"), id},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("publishDate"), QStringLiteral("2026-12-0%1").arg(id % 10)}};
    if (!url.isUndefined())
        row.insert(QStringLiteral("url"), url);
    return row;
}

inline QJsonObject case_row(int id, const QString &symbol, const QString &prion, const QString &author)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("symbol"), symbol},
                       {QStringLiteral("name"), QStringLiteral("黄金")},
                       {QStringLiteral("prion"), prion},
                       {QStringLiteral("startTime"), QStringLiteral("2026-01-05 09:00")},
                       {QStringLiteral("endTime"), QStringLiteral("2026-03-05 15:00")},
                       {QStringLiteral("username"), author},
                       {QStringLiteral("imageUrl"), QStringLiteral("/profile/upload/case.png")},
                       {QStringLiteral("method"), QStringLiteral("单K线测量法")}};
}

} // namespace teachingtest
