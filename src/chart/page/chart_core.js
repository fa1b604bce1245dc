// Pure functions of the chart page: history bars into chart bars, period arithmetic, the
// merge of a live tick into the newest bar, the times of the bars in view and the decision
// of one scroll-to-time step. They touch neither the document nor the chart, so node's test
// runner loads this file alone (tests/page); the page loads it before its own script, and
// every function here is a global there.

// Nominal bar length of each period; month bars are measured on the calendar instead
// (_floorToPeriod, _periodEnd).
var PERIOD_MS = {
    M1: 60 * 1000,
    M5: 5 * 60 * 1000,
    M15: 15 * 60 * 1000,
    M30: 30 * 60 * 1000,
    H1: 60 * 60 * 1000,
    H4: 4 * 60 * 60 * 1000,
    D1: 24 * 60 * 60 * 1000,
    W1: 7 * 24 * 60 * 60 * 1000,
    N1: 30 * 24 * 60 * 60 * 1000
};

// After this many scroll steps (100 ms apart) without an older bar arriving, a scroll to a
// time gives up: the host answers every older-history request well before that.
var SCROLL_MAX_IDLE_STEPS = 300;

var DECIMAL_RE = /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$/;
var DATETIME_RE = /^(\d{4})-(\d{1,2})-(\d{1,2})[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$/;

// A finite number from a number or a decimal text; NaN for anything else (an empty text,
// null, a missing value, true or false, objects, infinities).
function _toNumber(v) {
    var n = NaN;
    if (typeof v === 'number') {
        n = v;
    } else if (typeof v === 'string' && DECIMAL_RE.test(v)) {
        n = Number(v);
    }
    return isFinite(n) ? n : NaN;
}

// A price: a finite number above 0, else NaN.
function _price(v) {
    var n = _toNumber(v);
    return n > 0 ? n : NaN;
}

// "YYYY-MM-DD HH:MM:SS" (seconds optional) in local time, in milliseconds; NaN for any
// other text or a date that does not exist.
function _parseLocalDateTime(text) {
    if (typeof text !== 'string') {
        return NaN;
    }
    var m = DATETIME_RE.exec(text.trim());
    if (m === null) {
        return NaN;
    }
    var y = Number(m[1]);
    var mo = Number(m[2]);
    var d = Number(m[3]);
    var h = Number(m[4]);
    var mi = Number(m[5]);
    var s = m[6] === undefined ? 0 : Number(m[6]);
    if (h > 23 || mi > 59 || s > 59) {
        return NaN;
    }
    var date = new Date(y, mo - 1, d, h, mi, s, 0);
    if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) {
        return NaN;
    }
    return date.getTime();
}

// One history bar from the host as a chart bar, or null when its time or one of its prices
// is missing or unusable. A missing volume counts as 0 (some markets send none); a volume
// that is there but not a number makes the bar unusable. Volumes are scaled by 10000 and
// rounded up.
function _historyBar(item) {
    if (item === null || typeof item !== 'object') {
        return null;
    }
    var timestamp = _parseLocalDateTime(item.datetime);
    var open = _price(item.open);
    var high = _price(item.high);
    var low = _price(item.low);
    var close = _price(item.close);
    if (isNaN(timestamp) || isNaN(open) || isNaN(high) || isNaN(low) || isNaN(close)) {
        return null;
    }
    var volume = 0;
    var blank = item.volume === undefined || item.volume === null
        || (typeof item.volume === 'string' && item.volume.trim() === '');
    if (!blank) {
        volume = _toNumber(item.volume);
        if (isNaN(volume)) {
            return null;
        }
        volume = Math.ceil(volume * 10000);
    }
    return { timestamp: timestamp, open: open, high: high, low: low, close: close, volume: volume };
}

// Bars oldest first with no time twice (the later of two equal times wins), as the chart
// library needs them. A list already in order is returned as it is.
function _ascending(list) {
    var ordered = true;
    for (var i = 1; i < list.length; i++) {
        if (!(list[i].timestamp > list[i - 1].timestamp)) {
            ordered = false;
            break;
        }
    }
    if (ordered) {
        return list;
    }
    var indexed = list.map(function (bar, index) { return { bar: bar, index: index }; });
    indexed.sort(function (a, b) { return a.bar.timestamp - b.bar.timestamp || a.index - b.index; });
    var out = [];
    indexed.forEach(function (entry) {
        if (out.length > 0 && out[out.length - 1].timestamp === entry.bar.timestamp) {
            out[out.length - 1] = entry.bar;
        } else {
            out.push(entry.bar);
        }
    });
    return out;
}

// History bars from the host (texts) as chart bars (numbers), oldest first; unusable bars
// are left out.
function generated(result) {
    var list = [];
    if (!Array.isArray(result)) {
        return list;
    }
    for (var i = 0; i < result.length; i++) {
        var bar = _historyBar(result[i]);
        if (bar !== null) {
            list.push(bar);
        }
    }
    return _ascending(list);
}

// The bars of an older-history batch that lie before the chart's first bar; a batch that
// overlaps the chart must not put a bar in twice or out of order.
function _olderBars(list, firstTimestamp) {
    if (typeof firstTimestamp !== 'number' || !isFinite(firstTimestamp)) {
        return list;
    }
    return list.filter(function (bar) { return bar.timestamp < firstTimestamp; });
}

function _periodCode(p) {
    return p === undefined || p === null ? '' : String(p).toUpperCase();
}

// Bar length of a period code in milliseconds; an unknown or missing code counts as one
// minute.
function _periodToMs(p) {
    var code = _periodCode(p);
    return Object.prototype.hasOwnProperty.call(PERIOD_MS, code) ? PERIOD_MS[code] : PERIOD_MS.M1;
}

// Start of the bar of period p that holds the time tsMs. Day, week and month bars start at
// local midnight (weeks on Monday, months on the first day of the calendar month); minute
// and hour bars on whole multiples of their length counted from 1970-01-01 00:00 UTC.
function _floorToPeriod(tsMs, p) {
    var code = _periodCode(p);
    if (code === 'D1' || code === 'W1' || code === 'N1') {
        var d = new Date(tsMs);
        d.setHours(0, 0, 0, 0);
        if (code === 'W1') {
            d.setDate(d.getDate() - (d.getDay() + 6) % 7);
        } else if (code === 'N1') {
            d.setDate(1);
        }
        return d.getTime();
    }
    var step = _periodToMs(code);
    return Math.floor(tsMs / step) * step;
}

// End (exclusive) of the bar of period p that starts at startMs: for month bars the same
// day and time of the next calendar month (its last day when it is shorter), otherwise the
// period's length later.
function _periodEnd(startMs, p) {
    if (_periodCode(p) !== 'N1') {
        return startMs + _periodToMs(p);
    }
    var d = new Date(startMs);
    var day = d.getDate();
    d.setDate(1);
    d.setMonth(d.getMonth() + 1);
    var lastDay = new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate();
    d.setDate(Math.min(day, lastDay));
    return d.getTime();
}

// The tick's price: its last price when that is above 0, else its bid when that is above 0;
// NaN when neither is usable.
function _tickPrice(tick) {
    var last = _price(tick.last);
    return isNaN(last) ? _price(tick.bid) : last;
}

function _finiteOr(v, fallback) {
    return typeof v === 'number' && isFinite(v) ? v : fallback;
}

// Merges a tick into a copy of the newest bar: the bar updated, or a new bar of the period
// that the tick opens; null when the tick has no usable time or price (the chart is left
// alone). The period is the page's `prion` unless one is given.
function realToKline(dataStr, data1, period) {
    var p = arguments.length > 2 ? period : (typeof prion === 'undefined' ? '' : prion);
    var tick = dataStr !== null && typeof dataStr === 'object' ? dataStr : {};
    var bar = data1 !== null && typeof data1 === 'object' ? data1 : {};
    var seconds = _toNumber(tick.timestamp);
    var price = _tickPrice(tick);
    if (isNaN(seconds) || isNaN(price)) {
        return null;
    }
    var tickMs = seconds * 1000;
    var start = _floorToPeriod(tickMs, p);
    var hasBar = typeof bar.timestamp === 'number' && isFinite(bar.timestamp);
    if (hasBar) {
        // A tick inside the newest bar's own span stays in it, also when that bar does not
        // start on the computed floor; a tick never opens a bar older than the newest one.
        if (tickMs >= bar.timestamp && tickMs < _periodEnd(bar.timestamp, p)) {
            start = bar.timestamp;
        }
        if (start < bar.timestamp) {
            start = bar.timestamp;
        }
    }
    var volume = _toNumber(tick.volume);
    if (isNaN(volume)) {
        volume = 0;
    }
    if (hasBar && bar.timestamp === start) {
        bar.open = _finiteOr(bar.open, price);
        bar.close = price;
        bar.high = Math.max(price, _finiteOr(bar.high, price));
        bar.low = Math.min(price, _finiteOr(bar.low, price));
        bar.volume = _finiteOr(bar.volume, 0) + volume;
        return bar;
    }
    return { timestamp: start, open: price, high: price, low: price, close: price, volume: volume };
}

// Times of the first and the last bar in view, as texts of milliseconds ('' where no bar
// stands). When the view reaches past the newest bar (the library keeps a margin right of
// it) the first bar is the one after position realFrom and the last is the newest.
function _visibleTimes(range, dataList) {
    var list = Array.isArray(dataList) ? dataList : [];
    var from = range ? range.realFrom : undefined;
    var to = range ? range.realTo : undefined;
    var first;
    var last;
    if (to > list.length) {
        first = list[from + 1];
        last = list[list.length - 1];
    } else {
        first = list[from];
        last = list[to - 1];
    }
    var text = function (bar) { return bar && isFinite(bar.timestamp) ? String(bar.timestamp) : ''; };
    return [text(first), text(last)];
}

// One step of scrolling to targetMs: 'scroll' while the target is not older than the
// oldest loaded bar and older bars may still come; 'stop' once an older bar is loaded, when
// the chart holds no bar, when the host has said that no older bars exist, or when none has
// arrived for maxIdleSteps steps in a row.
function scrollStep(oldestMs, targetMs, noMoreHistory, idleSteps, maxIdleSteps) {
    if (typeof oldestMs !== 'number' || !isFinite(oldestMs)) {
        return 'stop';
    }
    if (oldestMs < targetMs) {
        return 'stop';
    }
    if (noMoreHistory || idleSteps >= maxIdleSteps) {
        return 'stop';
    }
    return 'scroll';
}

if (typeof module !== 'undefined' && module.exports) {
    module.exports = {
        PERIOD_MS: PERIOD_MS,
        SCROLL_MAX_IDLE_STEPS: SCROLL_MAX_IDLE_STEPS,
        generated: generated,
        realToKline: realToKline,
        scrollStep: scrollStep,
        _ascending: _ascending,
        _floorToPeriod: _floorToPeriod,
        _olderBars: _olderBars,
        _parseLocalDateTime: _parseLocalDateTime,
        _periodEnd: _periodEnd,
        _periodToMs: _periodToMs,
        _toNumber: _toNumber,
        _visibleTimes: _visibleTimes
    };
}
