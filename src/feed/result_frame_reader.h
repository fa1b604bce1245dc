#pragma once

#include <optional>

#include <QStringView>

#include "feed/feed_protocol.h"

namespace feed {

// Reads a history answer ({"type": "result", "req_id": ..., "data": {"status": ..., "bars":
// [...]}}) straight from the frame's text, without building a JSON tree: a history answer
// carries thousands of bars, and the tree with its text costs more than the records made
// from it.
//
// Only frames of that known shape, in strict JSON, are read: scalars everywhere except
// "data", its "bars" list and the bar objects in it. No value for anything else (another
// type, a nested value elsewhere, a key written twice, an escaped key, a lone surrogate,
// a control character, a number it cannot vouch for, malformed text): the caller then
// reads the frame through the JSON tree, which also gives the errors. What it does read
// comes out exactly as the tree reading gives it.
std::optional<ServerFrame> read_result_frame(QStringView text);

} // namespace feed
