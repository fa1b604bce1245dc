// The chart page's own functions that the host's scripts call by name, the few hooks
// that pass the page's requests to the host object `window.connection`, and the page's own
// drawing kinds, registered with the chart library when this script loads. The arithmetic
// lives in chart_core.js; this file only moves data between the host, that arithmetic and
// the chart (the page variable `chart`, made by the page document).
//
// Every value reaches these functions as a JSON literal written by the host. A history
// series is numbered by the host: a batch for a series other than the one the page was
// last told to show is ignored, so a late batch can never be drawn under another
// instrument or period.

// Period code and price decimals of the last history batch drawn; the tick merge and the
// drawing scripts read `prion`.
var prion;
var digits;
// The last batch as the host sent it.
var result;

var chartState = {
    series: 0,
    // The host has said that the series has no older bars.
    noMoreHistory: false,
    // A load-more request made before the web channel was up: sent once it is.
    pendingMore: undefined,
    // Scrolls to a time that are running, by timer id: the oldest bar seen by the last
    // step and the number of steps since it last changed.
    scrolls: {}
};

// Shows or hides the loading notice.
function loading(isLoading) {
    var element = document.querySelector('#chart .loading');
    if (element !== null) {
        element.style.display = isLoading ? 'flex' : 'none';
    }
}

// A new series is on its way: the chart is emptied and the loading notice shown. An empty
// chart asks for no older bars.
function beginHistory(series) {
    chartState.series = series;
    chartState.noMoreHistory = false;
    chart.applyNewData([], false);
    loading(true);
}

// The latest history of the series: replaces the chart's bars. Returns the number of bars
// drawn, or -1 for a batch of another series.
function applyHistory(series, d, p, bars) {
    if (series !== chartState.series) {
        return -1;
    }
    digits = d;
    prion = p;
    result = bars;
    chart.setPriceVolumePrecision(digits, 1);
    var kLineList = generated(result);
    chart.applyNewData(kLineList, kLineList.length > 0);
    chartState.noMoreHistory = kLineList.length === 0;
    return kLineList.length;
}

// Older bars of the series: put in front of the chart's bars. A batch without a bar older
// than the first one tells the chart that there are no older bars.
function applyMoreHistory(series, bars) {
    if (series === chartState.series) {
        result = bars;
        var list = chart.getDataList();
        var moreData = _olderBars(generated(result), list.length > 0 ? list[0].timestamp : NaN);
        chart.applyMoreData(moreData, moreData.length > 0);
        if (moreData.length === 0) {
            chartState.noMoreHistory = true;
        }
    }
    loading(false);
}

// The series has no older bars.
function endMoreHistory(series) {
    if (series === chartState.series) {
        chart.applyMoreData([], false);
        chartState.noMoreHistory = true;
    }
    loading(false);
}

// An older-history request that could not be sent: the chart may ask again later.
function cancelMoreHistory(series) {
    if (series === chartState.series) {
        chart.applyMoreData([], true);
    }
    loading(false);
}

// Merges one tick into the newest bar, or opens the next bar; a tick without a usable time
// or price changes nothing.
function updateTick(data) {
    var list = chart.getDataList();
    var data1 = list.length > 0 ? Object.assign({}, list[list.length - 1]) : {};
    var realdata = realToKline(data, data1);
    if (realdata !== null) {
        chart.updateData(realdata);
    }
}

// The chart library's load-more callback: the time of the chart's first bar goes to the host
// as a text of milliseconds ('' when the chart holds no bar).
function requestMore(timestamp) {
    var text = typeof timestamp === 'number' && isFinite(timestamp) ? String(timestamp) : '';
    if (window.connection) {
        window.connection.load_moredata(text);
    } else {
        chartState.pendingMore = text;
    }
}

// The web channel is up: keeps the host object and sends a load-more request that came
// before it.
function connectHost(channel) {
    window.connection = channel.objects.connection;
    if (chartState.pendingMore !== undefined) {
        var text = chartState.pendingMore;
        chartState.pendingMore = undefined;
        window.connection.load_moredata(text);
    }
}

// Hands the times of the first and the last bar in view to the host.
function getRange() {
    var times = _visibleTimes(chart.getVisibleRange(), chart.getDataList());
    if (window.connection) {
        window.connection.get_visible_range(times[0], times[1]);
    }
}

// Hands the whole bar list to the host for the time marks of the tool ruxi_type, with the
// number of the series it belongs to.
function getKline(ruxi_type) {
    _callHost('callback_inong', ruxi_type, chart.getDataList(), chartState.series);
}

// One step of a scroll to targetTime, run every 100 ms by the timer intervalId: scrolls
// toward the target and stops the timer once the target is inside the loaded bars, or
// once it cannot be reached (no older bars, or none arriving any more). While the chart
// holds no bar (a new series is being loaded) it only waits.
function scrollUntilEnd(targetTime, intervalId) {
    var list = chart.getDataList();
    var oldest = list.length > 0 ? list[0].timestamp : undefined;
    var state = chartState.scrolls[intervalId];
    if (state === undefined) {
        state = chartState.scrolls[intervalId] = { oldest: oldest, idle: -1 };
    }
    state.idle = oldest === state.oldest ? state.idle + 1 : 0;
    state.oldest = oldest;
    var step = scrollStep(oldest, targetTime, chartState.noMoreHistory, state.idle, SCROLL_MAX_IDLE_STEPS);
    if (step === 'wait') {
        return;
    }
    if (step === 'stop') {
        clearInterval(intervalId);
        delete chartState.scrolls[intervalId];
    }
    chart.scrollToTimestamp(targetTime, 1000);
}

// Starts scrolling to a time (milliseconds); returns the timer's id.
function scrollToTime(targetTime) {
    var intervalId = setInterval(function () { scrollUntilEnd(targetTime, intervalId); }, 100);
    return intervalId;
}

// ---- Drawings ---------------------------------------------------------------------------
//
// The host creates, restores, hides and removes drawings (the library calls them overlays)
// through addDrawing, addDrawings, removeDrawing, showDrawings and addTimeMarks. Every
// drawing carries callbacks that report it to the host when it is finished (insert_overlay)
// and after each press on it (update_overlay), and a right-click handler that asks the host
// for its menu. The own drawing kinds (measurement ladders, time cycles, time marks) are
// registered with the library below, when this script loads.

// Calls a method of the host object, when the web channel is up and offers it.
function _callHost(method) {
    var host = window.connection;
    if (host && typeof host[method] === 'function') {
        host[method].apply(host, Array.prototype.slice.call(arguments, 1));
    }
}

// The record of a drawing as the host stores it; members in this order.
function _drawingRecord(overlay) {
    var record = {
        key: prion,
        id: overlay.id,
        name: overlay.name,
        mode: overlay.mode,
        points: overlay.points,
        styles: overlay.styles
    };
    if (overlay.extendData !== undefined) {
        record.extendData = overlay.extendData;
    }
    return record;
}

var MEASUREMENT_NAMES = ['tamkDan', 'tamkYing', 'tamkXiang'];
var DRAWING_OPTION_KEYS = ['name', 'id', 'points', 'extendData', 'styles', 'mode', 'visible'];

function _isPlacing(overlay) {
    return typeof overlay.isDrawing === 'function' ? overlay.isDrawing() : overlay.currentStep !== -1;
}

// The library's creation options for a drawing from the host's options, with the store
// callbacks and the right-click handler of its menu kind ('vorn' for the single-bar and wick
// measurements, 'plain' for every other drawing).
function _drawingOptions(options, menu) {
    var out = {};
    DRAWING_OPTION_KEYS.forEach(function (key) {
        if (options[key] !== undefined && options[key] !== null) {
            out[key] = key === 'id' ? String(options[key]) : options[key];
        }
    });
    out.onDrawEnd = function (event) {
        var overlay = event.overlay;
        // A measurement finished without both prices (a double click after the first point,
        // a click on a body end) has no ladder: it is dropped, never stored.
        if (MEASUREMENT_NAMES.indexOf(overlay.name) >= 0 && !hasTwoPrices(overlay.points)) {
            chart.removeOverlay({ id: overlay.id });
            return;
        }
        _callHost('insert_overlay', _drawingRecord(overlay), chartState.series);
    };
    out.onPressedMoveEnd = function (event) {
        _callHost('update_overlay', _drawingRecord(event.overlay), chartState.series);
    };
    // A right click on a drawing being placed lets the library drop it (nothing is stored
    // yet); on a finished drawing it opens the host's menu, and returning true keeps the
    // library from removing the drawing by itself, which would leave its stored row behind.
    out.onRightClick = function (event) {
        var overlay = event.overlay;
        if (_isPlacing(overlay)) {
            return false;
        }
        if (menu === 'vorn') {
            _callHost('vorn_right_menu', overlay.id, overlay.points[0]);
        } else {
            _callHost('overlay_right_menu', overlay.id);
        }
        return true;
    };
    return out;
}

function _isDrawingOptions(options) {
    return options !== null && typeof options === 'object' && typeof options.name === 'string';
}

// Number of placing steps of each drawing kind, as the library counts them (points + 1).
var drawingSteps = {};

function _drawingSteps(name) {
    if (!Object.prototype.hasOwnProperty.call(drawingSteps, name)) {
        var Kind = klinecharts.getOverlayClass(name);
        drawingSteps[name] = Kind ? new Kind().totalStep : 1;
    }
    return drawingSteps[name];
}

// Whether the library would leave a drawing created with these points still being placed:
// a kind with an open number of points (the any-wave tool) never counts as complete, and
// neither does one stored with fewer points than its kind takes.
function _staysPlacing(options) {
    return Array.isArray(options.points) && options.points.length > 0
        && options.points.length < _drawingSteps(options.name) - 1;
}

// Ends the placing of a drawing created from stored points. The library keeps only one
// drawing in placing: left there, it would take the user's next clicks as further points,
// and the next drawing created would push it out of the page.
function _completePlacing(id) {
    var overlay = chart.getOverlayById(id);
    if (overlay === null || !_isPlacing(overlay)) {
        return;
    }
    overlay.forceComplete();
    if (typeof chart.getChartStore === 'function') {
        chart.getChartStore().getOverlayStore().progressInstanceComplete();
    }
}

// Creates one drawing: complete when its points are given, else placed by the user with
// the mouse. A drawing whose id is already in the page is left as it is. Returns the
// drawing's id, or null when the library knows no drawing of that name.
function addDrawing(options, menu) {
    if (!_isDrawingOptions(options)) {
        return null;
    }
    if (options.id !== undefined && options.id !== null && chart.getOverlayById(String(options.id)) !== null) {
        return String(options.id);
    }
    var id = chart.createOverlay(_drawingOptions(options, menu));
    if (typeof id !== 'string') {
        return null;
    }
    if (_staysPlacing(options)) {
        _completePlacing(id);
    }
    return id;
}

// Restores many drawings ([options, menu] each) in one call to the library, which sorts its
// drawings and schedules a redraw once for the whole batch instead of once per drawing.
// Drawings whose id is already in the page (or earlier in the batch) are skipped. The few
// that the library would leave in placing go one at a time, each completed before the
// next. Returns the ids created.
function addDrawings(list) {
    if (!Array.isArray(list)) {
        return [];
    }
    var batch = [];
    var single = [];
    list.forEach(function (entry) {
        if (Array.isArray(entry) && _isDrawingOptions(entry[0])) {
            (_staysPlacing(entry[0]) ? single : batch).push(entry);
        }
    });
    var ids = batch.length === 0 ? [] : chart.createOverlay(batch.map(function (entry) {
        return _drawingOptions(entry[0], entry[1]);
    }));
    single.forEach(function (entry) {
        var known = entry[0].id !== undefined && entry[0].id !== null && chart.getOverlayById(String(entry[0].id)) !== null;
        ids.push(known ? null : addDrawing(entry[0], entry[1]));
    });
    return ids.filter(function (id) { return typeof id === 'string'; });
}

// Removes the drawing of that id, or every drawing (one being placed included) when no id
// is given.
function removeDrawing(id) {
    if (id === undefined || id === null) {
        chart.removeOverlay();
    } else {
        chart.removeOverlay({ id: String(id) });
    }
}

// Shows or hides drawings: a list of [id, visible].
function showDrawings(list) {
    if (!Array.isArray(list)) {
        return;
    }
    list.forEach(function (entry) {
        if (Array.isArray(entry) && entry[0] !== undefined && entry[0] !== null) {
            chart.overrideOverlay({ id: String(entry[0]), visible: entry[1] === true });
        }
    });
}

// Time marks: one text per bar time ("无" for none), drawn under the daily bars in `color`
// with lines of lineEnd pixels. The marks are stored as a drawing of the daily chart, so
// they show only while the chart shows daily bars. Returns the new drawing's id.
function addTimeMarks(texts, times, color, lineEnd) {
    var id = chart.createOverlay({
        name: 'iNong',
        extendData: { texts: Array.isArray(texts) ? texts : [], times: Array.isArray(times) ? times : [] },
        points: [{ dataIndex: 0, value: lineEnd }],
        visible: false,
        styles: {
            line: { color: color },
            polygon: { color: color },
            text: { color: '#fff', backgroundColor: color }
        }
    });
    if (typeof id !== 'string') {
        return null;
    }
    if (prion === 'D1') {
        chart.overrideOverlay({ id: id, visible: true });
    }
    var overlay = chart.getOverlayById(id);
    _callHost('insert_overlay', {
        key: 'D1',
        id: overlay.id,
        name: overlay.name,
        mode: overlay.mode,
        points: overlay.points,
        styles: overlay.styles,
        extendData: overlay.extendData
    }, chartState.series);
    return id;
}

// ---- Own drawing kinds ------------------------------------------------------------------

var MEASURE_COLOR = '#ff9600';
var DRAW_STEP_START = 1;
var DRAW_STEP_FINISHED = -1;

function _pricePrecision(precision) {
    return precision && typeof precision.price === 'number' ? precision.price : 2;
}

// The ladder of a measurement from A to B across the pane: solid lines, dashed lines and
// the labels (right-aligned at the pane's right edge, standing on their lines). Rows out of
// the pane are left out: a ladder reaches almost ten times its height, and every row costs
// two figures on every frame.
function _ladderFigures(a, b, precision, bounding, yAxis) {
    var solid = [];
    var dashed = [];
    var labels = [];
    measureLevels(a, b, _pricePrecision(precision)).forEach(function (level) {
        var y = yAxis.convertToPixel(level.price);
        if (!ladderRowShows(y, bounding.height)) {
            return;
        }
        (level.solid ? solid : dashed).push({ coordinates: [{ x: 0, y: y }, { x: bounding.width, y: y }] });
        labels.push({ x: bounding.width, y: y, text: level.label, align: 'right', baseline: 'bottom' });
    });
    return [
        { type: 'line', attrs: solid },
        { type: 'line', attrs: dashed, styles: { style: 'dashed', dashedValue: [8, 4] } },
        { type: 'text', attrs: figureGroup(labels), ignoreEvent: true }
    ];
}

// While a single-bar or wick measurement is placed, its second point is the bar's other
// price (single bar: the other extreme; wick: the nearer body end), set only when the first
// point sits on the bar's high or low; otherwise the second point stays as it was.
function _deriveSecondPoint(kind, points) {
    var first = points[0];
    if (!first) {
        return;
    }
    var bars = chart.getDataList();
    var index = _barIndexOfTime(bars, first.timestamp);
    if (index < 0) {
        return;
    }
    var b = measureSecondPrice(kind, first.value, bars[index]);
    if (!isNaN(b)) {
        points[1] = { value: b, timestamp: bars[index].timestamp };
    }
}

function _measurementTemplate(name, fromBar) {
    return {
        name: name,
        // The box takes two clicks; the single-bar and wick tools one (the overlay sets the
        // second point itself).
        totalStep: fromBar ? 2 : 3,
        needDefaultPointFigure: true,
        needDefaultXAxisFigure: true,
        needDefaultYAxisFigure: true,
        styles: {
            line: { color: MEASURE_COLOR },
            point: { color: MEASURE_COLOR, activeColor: MEASURE_COLOR },
            text: { color: MEASURE_COLOR, backgroundColor: 'rgba(0, 0, 0, 0)' }
        },
        // Runs on every cursor move and on the completing click, before the draw-end
        // callback, so the stored drawing has the second point of the bar clicked.
        performEventMoveForDrawing: fromBar ? function (params) {
            if (params.currentStep === DRAW_STEP_START) {
                _deriveSecondPoint(name, params.points);
            }
        } : null,
        createPointFigures: function (args) {
            var overlay = args.overlay;
            if (fromBar) {
                if (overlay.currentStep === DRAW_STEP_START) {
                    // The bar under the cursor may have changed since the last move (a tick).
                    _deriveSecondPoint(name, overlay.points);
                } else if (overlay.currentStep === DRAW_STEP_FINISHED && overlay.mode !== 'weak_magnet') {
                    // Placed on a price with the strong magnet; moved afterwards with the weak one.
                    overlay.mode = 'weak_magnet';
                }
            }
            if (!hasTwoPrices(overlay.points) || !args.yAxis) {
                return [];
            }
            return _ladderFigures(overlay.points[0].value, overlay.points[1].value, args.precision, args.bounding, args.yAxis);
        }
    };
}

// Time cycle: from the bar of its point, the bars at the cycle counts get a dashed line
// above the high, a triangle pointing down at the bar and the count, in their class colour.
var SHI_DRAW_ORDER = ['grey', 'blue', 'red', 'other'];

var timeCycleTemplate = {
    name: 'iSHI',
    totalStep: 2,
    needDefaultPointFigure: true,
    needDefaultXAxisFigure: true,
    needDefaultYAxisFigure: true,
    createPointFigures: function (args) {
        var overlay = args.overlay;
        var xAxis = args.xAxis;
        var yAxis = args.yAxis;
        var groups = {};
        SHI_CLASSES.forEach(function (cls) { groups[cls.name] = { cls: cls, lines: [], triangles: [], labels: [] }; });
        if (xAxis && yAxis) {
            var bars = chart.getDataList();
            var shown = _shownBars();
            shiMarksForPoint(overlay.points[0], bars).forEach(function (mark) {
                var high = bars[mark.index].high;
                if (mark.index < shown.from || mark.index > shown.to || typeof high !== 'number' || !isFinite(high)) {
                    return;
                }
                var group = groups[mark.cls.name];
                var x = xAxis.convertToPixel(mark.index);
                var y0 = yAxis.convertToPixel(high) - 6;
                var top = y0 - mark.cls.length;
                group.lines.push({ coordinates: [{ x: x, y: y0 }, { x: x, y: top }] });
                group.triangles.push({ coordinates: [{ x: x, y: top }, { x: x - 4, y: top - 5 }, { x: x + 4, y: top - 5 }] });
                group.labels.push({ x: x, y: top - 5, text: String(mark.count), align: 'center', baseline: 'bottom' });
            });
        }
        var figures = [];
        SHI_DRAW_ORDER.forEach(function (name) {
            figures.push({ type: 'line', attrs: figureGroup(groups[name].lines), styles: { style: 'dashed', color: groups[name].cls.color } });
        });
        SHI_DRAW_ORDER.forEach(function (name) {
            figures.push({ type: 'polygon', attrs: figureGroup(groups[name].triangles), styles: { style: 'fill', color: groups[name].cls.color } });
        });
        SHI_DRAW_ORDER.forEach(function (name) {
            figures.push({ type: 'text', attrs: figureGroup(groups[name].labels), styles: { color: '#fff', backgroundColor: groups[name].cls.color } });
        });
        return figures;
    }
};

// The bars in view, with two to spare on either side: marks further out are not drawn, since
// each label costs a text measurement on every frame and a chart may carry hundreds.
function _shownBars() {
    var range = chart.getVisibleRange();
    if (!range || typeof range.from !== 'number' || typeof range.to !== 'number') {
        return { from: -Infinity, to: Infinity };
    }
    return { from: range.from - 2, to: range.to + 2 };
}

// Time marks: under each marked bar a dashed line of the point's value in pixels down from
// 6 px below the low, a triangle pointing up at the bar and the text. Complete with its one
// point, locked, and deaf to the mouse.
var timeMarksTemplate = {
    name: 'iNong',
    totalStep: 1,
    lock: true,
    styles: { line: { style: 'dashed' } },
    createPointFigures: function (args) {
        var overlay = args.overlay;
        var xAxis = args.xAxis;
        var yAxis = args.yAxis;
        var point = overlay.points[0];
        var length = point && typeof point.value === 'number' && isFinite(point.value) ? point.value : 0;
        var lines = [];
        var triangles = [];
        var texts = [];
        if (xAxis && yAxis) {
            var bars = chart.getDataList();
            var shown = _shownBars();
            timeMarkBars(overlay.extendData, bars).forEach(function (mark) {
                if (mark.index < shown.from || mark.index > shown.to) {
                    return;
                }
                var x = xAxis.convertToPixel(mark.index);
                var y0 = yAxis.convertToPixel(bars[mark.index].low) + 6;
                var end = y0 + length;
                lines.push({ coordinates: [{ x: x, y: y0 }, { x: x, y: end }] });
                triangles.push({ coordinates: [{ x: x, y: end }, { x: x + 4, y: end + 5 }, { x: x - 4, y: end + 5 }] });
                texts.push({ x: x, y: end + 25, text: mark.text, align: 'center', baseline: 'bottom' });
            });
        }
        return [
            { type: 'line', attrs: figureGroup(lines), ignoreEvent: true },
            { type: 'polygon', attrs: figureGroup(triangles), ignoreEvent: true },
            { type: 'text', attrs: figureGroup(texts), ignoreEvent: true }
        ];
    }
};

// ---- Text, polygon and line figures -----------------------------------------------------
//
// The library's text figure measures its text on every frame, one label at a time, and a
// chart with hundreds of drawings carries thousands of labels (ladders, time cycles,
// Fibonacci levels) and triangles (time cycles). The figures below take the places of the
// library's text, polygon and line figures under the same names. They make the same canvas
// calls, in the same order and with the same values, as the library's own; what they do not
// repeat on every frame is the work whose answer does not change: a label's width comes from
// a table of widths per font and text (measured once, rounded as the library rounds them),
// and whether a colour is transparent from a table of colours. Boxes and polygons with a
// border go to the library's own functions, and so do lines. Each figure also takes a figure
// group (figureGroup, below) in one call.

// Past this many entries a table starts again, so that the texts of a long session (axis
// times and prices go through the text figure too) cannot make it grow without end.
var FIGURE_TABLE_LIMIT = 4096;
var textWidths = { count: 0, fonts: {} };
var _measureContext = null;
var _transparentColors = new Map();

// The font text the library makes from a text style.
function _textFont(styles) {
    var size = styles.size === undefined ? 12 : styles.size;
    var weight = styles.weight === undefined ? 'normal' : styles.weight;
    var family = styles.family;
    return (weight !== null ? weight : 'normal') + ' ' + (size !== null ? size : 12) + 'px '
        + (family !== null && family !== undefined ? family : 'Helvetica Neue');
}

// Width of a text in a font, in whole pixels.
function _textWidth(text, font) {
    var widths = textWidths.fonts[font];
    if (widths === undefined) {
        widths = textWidths.fonts[font] = new Map();
    }
    var width = widths.get(text);
    if (width === undefined) {
        if (textWidths.count >= FIGURE_TABLE_LIMIT) {
            textWidths.count = 0;
            textWidths.fonts = {};
            widths = textWidths.fonts[font] = new Map();
        }
        if (_measureContext === null) {
            _measureContext = document.createElement('canvas').getContext('2d');
        }
        if (_measureContext.font !== font) {
            _measureContext.font = font;
        }
        width = Math.round(_measureContext.measureText(text).width);
        widths.set(text, width);
        textWidths.count++;
    }
    return width;
}

// Whether the library takes a colour for transparent (and so leaves its fill out).
function _isTransparent(color) {
    if (typeof color !== 'string') {
        return isTransparentColor(color);
    }
    var known = _transparentColors.get(color);
    if (known === undefined) {
        if (_transparentColors.size >= FIGURE_TABLE_LIMIT) {
            _transparentColors.clear();
        }
        known = isTransparentColor(color);
        _transparentColors.set(color, known);
    }
    return known;
}

function _orZero(v) {
    return v === undefined ? 0 : v;
}

// The labels' boxes as the library places them: the width given, or the text's width and
// the side paddings; the height given, or the font size and the paddings above and below.
function _labelBoxes(labels, styles, font) {
    var size = styles.size === undefined ? 12 : styles.size;
    var left = _orZero(styles.paddingLeft);
    var right = _orZero(styles.paddingRight);
    var height = _orZero(styles.paddingTop) + size + _orZero(styles.paddingBottom);
    return labels.map(function (label) {
        var w = label.width !== undefined && label.width !== null ? label.width : left + _textWidth(label.text, font) + right;
        var h = label.height !== undefined && label.height !== null ? label.height : height;
        return placedBox(label, w, h);
    });
}

// Paints labels[from] to labels[to - 1] in their boxes as the library's drawText paints
// that list: the boxes' background first, then the texts.
function _paintLabels(ctx, labels, boxes, from, to, styles, font) {
    var i;
    var style = styles.style === undefined ? 'fill' : styles.style;
    if (style !== 'fill') {
        klinecharts.utils.drawRect(ctx, boxes.slice(from, to), Object.assign({}, styles, { color: styles.backgroundColor }));
    } else {
        var background = styles.backgroundColor === undefined ? 'transparent' : styles.backgroundColor;
        if (typeof background !== 'string' || !_isTransparent(background)) {
            var radius = _orZero(styles.borderRadius);
            var path = ctx.roundRect !== undefined && ctx.roundRect !== null ? ctx.roundRect : ctx.rect;
            ctx.fillStyle = background;
            for (i = from; i < to; i++) {
                ctx.beginPath();
                path.call(ctx, boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height, radius);
                ctx.closePath();
                ctx.fill();
            }
        }
    }
    var left = _orZero(styles.paddingLeft);
    var top = _orZero(styles.paddingTop);
    var right = _orZero(styles.paddingRight);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    ctx.font = font;
    ctx.fillStyle = styles.color === undefined ? 'currentColor' : styles.color;
    for (i = from; i < to; i++) {
        ctx.fillText(labels[i].text, boxes[i].x + left, boxes[i].y + top, boxes[i].width - left - right);
    }
}

function _drawTextFigure(ctx, attrs, styles) {
    var labels = [].concat(attrs);
    var font = _textFont(styles);
    _paintLabels(ctx, labels, _labelBoxes(labels, styles, font), 0, labels.length, styles, font);
}

// A group of labels, each painted as the library paints a label of its own: its background,
// then its text, before the next label's.
function _drawTextGroup(ctx, labels, styles) {
    var font = _textFont(styles);
    var boxes = _labelBoxes(labels, styles, font);
    for (var i = 0; i < labels.length; i++) {
        _paintLabels(ctx, labels, boxes, i, i + 1, styles, font);
    }
}

function _drawPolygonFigure(ctx, attrs, styles) {
    if (styles.style !== undefined && styles.style !== 'fill') {
        klinecharts.utils.drawPolygon(ctx, attrs, styles);
        return;
    }
    var color = styles.color === undefined ? 'currentColor' : styles.color;
    if (typeof color === 'string' && _isTransparent(color)) {
        return;
    }
    ctx.fillStyle = color;
    [].concat(attrs).forEach(function (polygon) {
        var points = polygon.coordinates;
        ctx.beginPath();
        ctx.moveTo(points[0].x, points[0].y);
        for (var i = 1; i < points.length; i++) {
            ctx.lineTo(points[i].x, points[i].y);
        }
        ctx.closePath();
        ctx.fill();
    });
}

// A figure's list of attributes that the library hands to the figure whole, in one call,
// instead of making a figure of every entry (with its own event handlers and merged styles)
// as it does with a plain list: the library spreads attribute lists with [].concat, which
// leaves a list marked as not spreadable whole. It is still an array to everything else.
// The figures below draw such a list entry by entry, exactly as the library would have.
function figureGroup(list) {
    list[Symbol.isConcatSpreadable] = false;
    return list;
}

function _isFigureGroup(attrs) {
    return Array.isArray(attrs) && attrs[Symbol.isConcatSpreadable] === false;
}

function _groupAware(check, draw, drawGroup) {
    return {
        checkEventOn: function (coordinate, attrs, styles) {
            if (_isFigureGroup(attrs)) {
                return attrs.some(function (one) { return check(coordinate, one, styles); });
            }
            return check(coordinate, attrs, styles);
        },
        draw: function (ctx, attrs, styles) {
            if (_isFigureGroup(attrs) && drawGroup) {
                drawGroup(ctx, attrs, styles);
            } else if (_isFigureGroup(attrs)) {
                attrs.forEach(function (one) { draw(ctx, one, styles); });
            } else {
                draw(ctx, attrs, styles);
            }
        }
    };
}

function _checkOnText(coordinate, attrs, styles) {
    var labels = [].concat(attrs);
    var boxes = _labelBoxes(labels, styles, _textFont(styles));
    return klinecharts.utils.checkCoordinateOnText(coordinate, labels.map(function (label, i) {
        return Object.assign({}, label, { width: boxes[i].width, height: boxes[i].height });
    }), styles);
}

if (typeof klinecharts !== 'undefined') {
    var _figures = {
        text: _groupAware(_checkOnText, _drawTextFigure, _drawTextGroup),
        rectText: _groupAware(_checkOnText, _drawTextFigure, _drawTextGroup),
        polygon: _groupAware(klinecharts.utils.checkCoordinateOnPolygon, _drawPolygonFigure),
        line: _groupAware(klinecharts.utils.checkCoordinateOnLine, klinecharts.utils.drawLine)
    };
    Object.keys(_figures).forEach(function (name) {
        klinecharts.registerFigure({ name: name, checkEventOn: _figures[name].checkEventOn, draw: _figures[name].draw });
    });
}

if (typeof klinecharts !== 'undefined') {
    klinecharts.registerOverlay(_measurementTemplate('tamkXiang', false));
    klinecharts.registerOverlay(_measurementTemplate('tamkYing', true));
    klinecharts.registerOverlay(_measurementTemplate('tamkDan', true));
    klinecharts.registerOverlay(timeCycleTemplate);
    klinecharts.registerOverlay(timeMarksTemplate);
}
