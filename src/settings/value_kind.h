#pragma once

#include <QMetaType>
#include <QVariant>

// The one classification of a value's type, shared by the settings, the data frame and the
// store: every integer type counts as an integer, the char types included (a char read
// from a server or a setting is a small number, never a letter), and double and float as
// real numbers.
namespace values {

constexpr bool is_integer_type(int type_id)
{
    switch (type_id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

constexpr bool is_real_type(int type_id)
{
    return type_id == QMetaType::Double || type_id == QMetaType::Float;
}

constexpr bool is_number_type(int type_id)
{
    return is_integer_type(type_id) || is_real_type(type_id);
}

inline bool is_number(const QVariant &value)
{
    return is_number_type(value.typeId());
}

} // namespace values
