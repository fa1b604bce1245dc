#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>

// A fixed, ordered, read-only table of words: lookup by key, iteration in table order.
class Vocabulary final
{
public:
    using Entry = std::pair<QString, QString>;

    Vocabulary(std::initializer_list<Entry> entries)
        : m_entries(entries)
    {
    }

    // The value of a key; no value for a key the table lacks.
    std::optional<QString> value(const QString &key) const
    {
        for (const Entry &e : m_entries)
            if (e.first == key)
                return e.second;
        return std::nullopt;
    }

    bool contains(const QString &key) const { return value(key).has_value(); }
    qsizetype size() const { return m_entries.size(); }
    const Entry &at(qsizetype i) const { return m_entries.at(i); }
    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

private:
    QList<Entry> m_entries;
};

// Period code ("prion") to its Chinese name.
const Vocabulary &PRION_NAME();
// Market or exchange key to its Chinese display name.
const Vocabulary &NAME_MAP();
// Measurement overlay id to the method name that cases carry.
const Vocabulary &METHOD_NAME();
