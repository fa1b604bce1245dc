#pragma once

#include "core/vocabulary.h"

// The fixed tables that name the chart's tools: for each menu of the chart tool bar, the
// labels the user sees mapped to the ids the drawing manager and the chart page understand,
// and the period buttons mapped to their period codes. Each table is keyed by label, in the
// order the menu (or the row of period buttons) shows it; labels are unique within a table,
// because the tool bar finds an id again from the chosen label alone. `value(label)` gives
// the id; `get_key(table, id)` (core/format_helpers.h) gives the first label, in table
// order, whose id it is. Built once on first use and never changed.
//
// The time-window table `SHIJIAN` belongs with these but lives in chart/time_marks.h, next
// to the only code that reads it.

// Chart-type menu: label to the candle type handed to the chart library. "折线图" is the
// library's OHLC bar type; no plain line type is offered.
const Vocabulary &CHART_TYPE();
// Measurement menu: label to the page's own measurement overlay.
const Vocabulary &VORN_TYPE();
// Time-tool menu: "数列" is the bar-count cycle overlay, "节气" the solar-term marks and
// "时间之窗" the time-window marks (drawn by the same page overlay as the solar terms).
const Vocabulary &RUXI_TYPE();
// Line menu: label to a line overlay built into the chart library.
const Vocabulary &LINE_TYPE();
// Channel menu: label to a channel overlay built into the chart library.
const Vocabulary &CHANNEL_TYPE();
// Shape menu: label to a shape overlay of the pro drawing-tool set. The drawing manager
// creates a drawing whose id is one of these in the "normal" mode.
const Vocabulary &SHAPE_TYPE();
// Fibonacci and Gann menu: "fibonacciLine" is built into the chart library, the rest come
// from the pro drawing-tool set.
const Vocabulary &FIBO_TYPE();
// Wave menu: label to a wave-pattern overlay of the pro drawing-tool set.
const Vocabulary &WAVE_TYPE();
// Delete menu: label to the scope the drawing manager understands: "all" is every drawing
// of the current instrument, "prion" only those made on the current period.
const Vocabulary &DEL_TYPE();
// Period buttons: label to period code. The month is "N1"; "M1" is one minute.
const Vocabulary &BASE_PRION();
