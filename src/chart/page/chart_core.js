// Pure functions of the chart page: history bars into chart bars, period arithmetic, the
// merge of a live tick into the newest bar, the times of the bars in view, the decision
// of one scroll-to-time step, and the arithmetic of the own drawings (measurement ladders,
// time cycles, time marks). They touch neither the document nor the chart, so node's test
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
    } else if (typeof v === 'string' && (_isPlainDecimal(v) || DECIMAL_RE.test(v))) {
        n = Number(v);
    }
    return isFinite(n) ? n : NaN;
}

// Digits with at most one point, as history prices come: a text DECIMAL_RE takes, checked
// without the expression (a batch holds thousands of prices).
function _isPlainDecimal(v) {
    var digits = 0;
    var points = 0;
    for (var i = 0; i < v.length; i++) {
        var c = v.charCodeAt(i);
        if (c >= 48 && c <= 57) {
            digits++;
        } else if (c === 46) {
            points++;
        } else {
            return false;
        }
    }
    return digits > 0 && points <= 1;
}

// The decimal number of `count` digits at `at`, or -1 when one of them is no digit.
function _digitsAt(text, at, count) {
    var n = 0;
    for (var i = at; i < at + count; i++) {
        var c = text.charCodeAt(i) - 48;
        if (c < 0 || c > 9) {
            return -1;
        }
        n = n * 10 + c;
    }
    return n;
}

// The six numbers of the exact layout "YYYY-MM-DD HH:MM:SS", which the host sends, read
// without the expression; null for any other text.
function _plainDateTime(text) {
    if (text.length !== 19 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45 || text.charCodeAt(10) !== 32
        || text.charCodeAt(13) !== 58 || text.charCodeAt(16) !== 58) {
        return null;
    }
    var m = [_digitsAt(text, 0, 4), _digitsAt(text, 5, 2), _digitsAt(text, 8, 2), _digitsAt(text, 11, 2),
        _digitsAt(text, 14, 2), _digitsAt(text, 17, 2)];
    for (var i = 0; i < 6; i++) {
        if (m[i] < 0) {
            return null;
        }
    }
    return m;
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
    var m = _plainDateTime(text);
    if (m === null) {
        var found = DATETIME_RE.exec(text.trim());
        if (found === null) {
            return NaN;
        }
        m = [Number(found[1]), Number(found[2]), Number(found[3]), Number(found[4]), Number(found[5]),
            found[6] === undefined ? 0 : Number(found[6])];
    }
    var y = m[0];
    var mo = m[1];
    var d = m[2];
    var h = m[3];
    var mi = m[4];
    var s = m[5];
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
// is missing or unusable. The host sends a bar as an object {datetime, open, high, low,
// close, volume} or, in long batches, as the row [datetime, open, high, low, close, volume]. A missing volume counts as 0 (some markets send none); a volume
// that is there but not a number makes the bar unusable. Volumes are scaled by 10000 and
// rounded up.
function _historyBar(item) {
    if (Array.isArray(item)) {
        return _barOf(item[0], item[1], item[2], item[3], item[4], item[5]);
    }
    if (item === null || typeof item !== 'object') {
        return null;
    }
    return _barOf(item.datetime, item.open, item.high, item.low, item.close, item.volume);
}

function _barOf(datetime, openText, highText, lowText, closeText, volumeText) {
    var timestamp = _parseLocalDateTime(datetime);
    var open = _price(openText);
    var high = _price(highText);
    var low = _price(lowText);
    var close = _price(closeText);
    if (isNaN(timestamp) || isNaN(open) || isNaN(high) || isNaN(low) || isNaN(close)) {
        return null;
    }
    var volume = 0;
    var blank = volumeText === undefined || volumeText === null
        || (typeof volumeText === 'string' && volumeText.trim() === '');
    if (!blank) {
        volume = _toNumber(volumeText);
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

// One step of scrolling to targetMs: 'wait' while the chart holds no bar (a new series is
// on its way, as right after an instrument change: the stop rules apply once it is drawn);
// 'scroll' while the target is not older than the oldest loaded bar and older bars may
// still come; 'stop' once an older bar is loaded, when the host has said that no older bars
// exist, or when nothing has changed for maxIdleSteps steps in a row.
function scrollStep(oldestMs, targetMs, noMoreHistory, idleSteps, maxIdleSteps) {
    if (typeof oldestMs !== 'number' || !isFinite(oldestMs)) {
        return idleSteps >= maxIdleSteps ? 'stop' : 'wait';
    }
    if (oldestMs < targetMs) {
        return 'stop';
    }
    if (noMoreHistory || idleSteps >= maxIdleSteps) {
        return 'stop';
    }
    return 'scroll';
}

// ---- Drawings: measurement ladders, time cycles and time marks -------------------------

// Index of the bar whose time is exactly t in a list of bars oldest first, or -1.
function _barIndexOfTime(bars, t) {
    if (!Array.isArray(bars) || typeof t !== 'number' || !isFinite(t)) {
        return -1;
    }
    var lo = 0;
    var hi = bars.length - 1;
    while (lo <= hi) {
        var mid = (lo + hi) >> 1;
        var ts = bars[mid] ? bars[mid].timestamp : NaN;
        if (ts === t) {
            return mid;
        }
        if (ts < t) {
            lo = mid + 1;
        } else if (ts > t) {
            hi = mid - 1;
        } else {
            // A bar without a usable time: fall back to a plain search.
            for (var i = 0; i < bars.length; i++) {
                if (bars[i] && bars[i].timestamp === t) {
                    return i;
                }
            }
            return -1;
        }
    }
    return -1;
}

function _isFiniteNumber(v) {
    return typeof v === 'number' && isFinite(v);
}

// The eleven levels of a measurement: multiples of the distance B - A counted from A, and
// their names. Levels 0, 1, 4, 7 and 10 are solid lines, the others dashed.
var PERCENTS = [0, 1, 1.83, 2.51, 3.73, 4.42, 5.13, 6.44, 7.34, 8.29, 9.8];
var PERCENTSNAMES = ['a线', 'b线', '1线', '2线', '3线', '4线', '5线', '6线', '7线', '8线', '极线'];
var MEASURE_SOLID_LEVELS = [0, 1, 4, 7, 10];

// A price rounded half away from zero to `precision` decimals and written as a plain number
// without trailing zeros ('' for a value that is not a finite number). The rounding works on
// the decimal digits of the value, first cut to 12 significant digits, so that binary noise
// (1.005 held as 1.00499999..., 27.1 computed as 27.099999999999994) does not decide it.
function formatLevelPrice(value, precision) {
    if (!_isFiniteNumber(value)) {
        return '';
    }
    var places = _isFiniteNumber(precision) ? Math.min(Math.max(Math.floor(precision), 0), 20) : 2;
    var m = /^(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(Math.abs(value).toPrecision(12));
    var digits = m[1] + (m[2] || '');
    var intLen = m[1].length + (m[3] ? Number(m[3]) : 0);
    if (intLen < 0) {
        digits = new Array(-intLen + 1).join('0') + digits;
        intLen = 0;
    }
    if (digits.length < intLen) {
        digits += new Array(intLen - digits.length + 1).join('0');
    }
    var keep = intLen + places;
    if (digits.length > keep) {
        var up = digits.charAt(keep) >= '5';
        digits = digits.slice(0, keep);
        if (up) {
            var chars = digits.split('');
            var i = chars.length - 1;
            while (i >= 0 && chars[i] === '9') {
                chars[i] = '0';
                i--;
            }
            if (i >= 0) {
                chars[i] = String(Number(chars[i]) + 1);
            } else {
                chars.unshift('1');
                intLen++;
            }
            digits = chars.join('');
        }
    }
    var intPart = digits.slice(0, intLen).replace(/^0+/, '') || '0';
    var fracPart = digits.slice(intLen).replace(/0+$/, '');
    var text = fracPart ? intPart + '.' + fracPart : intPart;
    return value < 0 && /[1-9]/.test(text) ? '-' + text : text;
}

// The ladder between a base price A and a second price B: for each level its index, price
// (unrounded, for the row), whether its line is solid, and its label "price (name)".
function measureLevels(a, b, precision) {
    var levels = [];
    if (!_isFiniteNumber(a) || !_isFiniteNumber(b)) {
        return levels;
    }
    for (var i = 0; i < PERCENTS.length; i++) {
        var price = a + (b - a) * PERCENTS[i];
        levels.push({
            index: i,
            price: price,
            solid: MEASURE_SOLID_LEVELS.indexOf(i) >= 0,
            label: formatLevelPrice(price, precision) + ' (' + PERCENTSNAMES[i] + ')'
        });
    }
    return levels;
}

// The second price of a single-bar (tamkDan) or wick (tamkYing) measurement whose first
// point is at price a on `bar`; NaN when there is none. The high is tested first. A single
// bar runs from one extreme to the other; a wick from an extreme to the nearer end of the
// body. A second price of 0 or less counts as none.
function measureSecondPrice(kind, a, bar) {
    if (!bar || !_isFiniteNumber(a)) {
        return NaN;
    }
    var upperBody = bar.open >= bar.close ? bar.open : bar.close;
    var lowerBody = bar.open >= bar.close ? bar.close : bar.open;
    var b = NaN;
    if (kind === 'tamkDan') {
        if (a === bar.high) {
            b = bar.low;
        } else if (a === bar.low) {
            b = bar.high;
        }
    } else if (kind === 'tamkYing') {
        if (a === bar.high) {
            b = upperBody;
        } else if (a === bar.low) {
            b = lowerBody;
        }
    }
    return _isFiniteNumber(b) && b > 0 ? b : NaN;
}

// Whether a drawing's first two points both carry a finite price: a measurement without
// them is incomplete.
function hasTwoPrices(points) {
    return Array.isArray(points) && points.length >= 2 && !!points[0] && !!points[1]
        && _isFiniteNumber(points[0].value) && _isFiniteNumber(points[1].value);
}

// Time cycles: the bar counts marked from a clicked bar (count 1 is that bar), and their
// colour classes, decided in the order blue, red, grey, other.
var SHILIST = [1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15, 18, 19, 21, 23, 25, 28, 29, 33, 34, 37, 39, 41, 44,
    47, 55, 59, 63, 66, 69, 73, 76, 79, 83, 87, 89, 92, 96, 99, 102, 108, 113, 118, 123, 128, 137, 141,
    149, 157, 166, 174, 183, 191, 199, 207, 216, 233, 249];
var BLUELIST = [4, 7, 11, 18, 29, 47, 76, 123, 199];
var REDLIST = [5, 8, 13, 21, 34, 55, 89, 233];
var GREYLIST = [1, 2];
var SHI_CLASSES = [
    { name: 'blue', counts: BLUELIST, length: 40, color: 'rgba(22, 119, 255, .7)' },
    { name: 'red', counts: REDLIST, length: 50, color: '#f92855' },
    { name: 'grey', counts: GREYLIST, length: 20, color: 'rgba(146, 154, 165, .2)' },
    { name: 'other', counts: null, length: 30, color: 'rgba(255, 150, 0, .4)' }
];

// The colour class of a count.
function shiClass(count) {
    for (var i = 0; i < SHI_CLASSES.length; i++) {
        if (SHI_CLASSES[i].counts === null || SHI_CLASSES[i].counts.indexOf(count) >= 0) {
            return SHI_CLASSES[i];
        }
    }
    return SHI_CLASSES[SHI_CLASSES.length - 1];
}

// The marks of a time cycle counted from the bar at index `first` of `barCount` loaded bars:
// [{index, count, cls}] in count order. The first loaded bar (index 0) counts like any other.
function shiMarks(first, barCount) {
    var marks = [];
    if (!Number.isInteger(first) || !Number.isInteger(barCount) || first < 0 || first >= barCount) {
        return marks;
    }
    for (var i = 0; i < SHILIST.length; i++) {
        var index = first + SHILIST[i] - 1;
        if (index >= barCount) {
            break;
        }
        marks.push({ index: index, count: SHILIST[i], cls: shiClass(SHILIST[i]) });
    }
    return marks;
}

// The marks of a time cycle whose point is `point` on the bars `bars`: none when the point
// has no time or its time matches no bar.
function shiMarksForPoint(point, bars) {
    var list = Array.isArray(bars) ? bars : [];
    var first = point ? _barIndexOfTime(list, point.timestamp) : -1;
    return first < 0 ? [] : shiMarks(first, list.length);
}

// The time marks to draw on `bars` (oldest first): [{index, text}]. The marks' data is
// either {texts, times}, each text standing under the bar of the same time, or (as stored by
// earlier versions) a plain list of texts, the last one under the newest bar and the others
// backwards from there. "无" means no mark; a bar whose low is not a number gets none.
function timeMarkBars(extendData, bars) {
    var list = Array.isArray(bars) ? bars : [];
    var marks = [];
    var usable = function (text, bar) {
        return typeof text === 'string' && text !== '' && text !== '无' && !!bar && _isFiniteNumber(bar.low);
    };
    if (Array.isArray(extendData)) {
        for (var i = extendData.length - 1, k = list.length - 1; i >= 0 && k >= 0; i--, k--) {
            if (usable(extendData[i], list[k])) {
                marks.push({ index: k, text: extendData[i] });
            }
        }
        marks.reverse();
    } else if (extendData && Array.isArray(extendData.texts) && Array.isArray(extendData.times)) {
        var count = Math.min(extendData.texts.length, extendData.times.length);
        for (var j = 0; j < count; j++) {
            var index = _barIndexOfTime(list, extendData.times[j]);
            if (index >= 0 && usable(extendData.texts[j], list[index])) {
                marks.push({ index: index, text: extendData.texts[j] });
            }
        }
    }
    return marks;
}

// Whether a ladder row at y (pixels from the pane's top) can show in a pane `height` tall:
// its line, or its label standing on the line (at most LADDER_LABEL_HEIGHT tall). A row
// whose place is not a number never shows.
var LADDER_LABEL_HEIGHT = 24;

function ladderRowShows(y, height) {
    if (!_isFiniteNumber(y)) {
        return false;
    }
    var bottom = _isFiniteNumber(height) ? height : Infinity;
    return y >= -2 && y <= bottom + LADDER_LABEL_HEIGHT;
}

// ---- Figures ---------------------------------------------------------------------------

// Whether the chart library takes a colour for transparent: 'transparent', 'none', or an
// rgba() or hsla() colour whose alpha is 0 (the library's own test, which the page's figures
// must answer alike).
function isTransparentColor(color) {
    return color === 'transparent'
        || color === 'none'
        || /^[rR][gG][Bb][Aa]\(([\s]*(2[0-4][0-9]|25[0-5]|[01]?[0-9][0-9]?)[\s]*,){3}[\s]*0[\s]*\)$/.test(color)
        || /^[hH][Ss][Ll][Aa]\(([\s]*(360｜3[0-5][0-9]|[012]?[0-9][0-9]?)[\s]*,)([\s]*((100|[0-9][0-9]?)%|0)[\s]*,){2}([\s]*0[\s]*)\)$/.test(color);
}

// The box {x, y, width, height} of a text label `width` by `height` pixels, placed on its
// point by its align (left by default) and baseline (top by default) as the library places
// it.
function placedBox(label, width, height) {
    var x = label.x;
    var y = label.y;
    var align = label.align === undefined ? 'left' : label.align;
    var baseline = label.baseline === undefined ? 'top' : label.baseline;
    if (align === 'right' || align === 'end') {
        x -= width;
    } else if (align !== 'left' && align !== 'start') {
        x -= width / 2;
    }
    if (baseline === 'bottom' || baseline === 'ideographic' || baseline === 'alphabetic') {
        y -= height;
    } else if (baseline !== 'top' && baseline !== 'hanging') {
        y -= height / 2;
    }
    return { x: x, y: y, width: width, height: height };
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
        _visibleTimes: _visibleTimes,
        BLUELIST: BLUELIST,
        GREYLIST: GREYLIST,
        PERCENTS: PERCENTS,
        PERCENTSNAMES: PERCENTSNAMES,
        REDLIST: REDLIST,
        SHILIST: SHILIST,
        SHI_CLASSES: SHI_CLASSES,
        formatLevelPrice: formatLevelPrice,
        hasTwoPrices: hasTwoPrices,
        measureLevels: measureLevels,
        measureSecondPrice: measureSecondPrice,
        shiClass: shiClass,
        shiMarks: shiMarks,
        shiMarksForPoint: shiMarksForPoint,
        timeMarkBars: timeMarkBars,
        _barIndexOfTime: _barIndexOfTime,
        ladderRowShows: ladderRowShows,
        isTransparentColor: isTransparentColor,
        placedBox: placedBox
    };
}
