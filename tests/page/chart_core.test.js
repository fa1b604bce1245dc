// The chart page's pure functions (src/chart/page/chart_core.js) under node's test runner:
// history bar conversion, period arithmetic for every period, the tick merge, the visible
// range and the scroll-to-time step. Local times are China time, as on the test machines.
process.env.TZ = 'Asia/Shanghai';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const core = require(path.join(__dirname, '..', '..', 'src', 'chart', 'page', 'chart_core.js'));

const local = (y, mo, d, h = 0, mi = 0, s = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, s, ms).getTime();
const MIN = 60 * 1000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

const historyBar = (over = {}) => Object.assign(
    { datetime: '2024-01-10 09:30:00', open: '10.5', high: '11', low: '10.25', close: '10.75', volume: '1.5' }, over);

test('generated converts history bars and leaves out unusable ones', async (t) => {
    const good = { timestamp: local(2024, 1, 10, 9, 30), open: 10.5, high: 11, low: 10.25, close: 10.75, volume: 15000 };
    const cases = [
        ['a bar', [historyBar()], [good]],
        ['volume 0.07 scales to 701', [historyBar({ volume: '0.07' })], [{ ...good, volume: 701 }]],
        ['an empty volume counts as 0', [historyBar({ volume: '' })], [{ ...good, volume: 0 }]],
        ['a missing volume counts as 0', [historyBar({ volume: undefined })], [{ ...good, volume: 0 }]],
        ['numbers given as numbers', [historyBar({ open: 10.5, volume: 1.5 })], [good]],
        ['a time without seconds', [historyBar({ datetime: '2024-01-10 09:30' })], [good]],
        ['an empty list', [], []],
        ['not a list', 'nothing', []],
        ['a volume that is no number', [historyBar({ volume: 'abc' })], []],
        ['an empty open', [historyBar({ open: '' })], []],
        ['a close that is no number', [historyBar({ close: 'abc' })], []],
        ['a high of 0', [historyBar({ high: '0' })], []],
        ['a negative low', [historyBar({ low: '-1' })], []],
        ['NaN', [historyBar({ close: 'NaN' })], []],
        ['Infinity', [historyBar({ open: 'Infinity' })], []],
        ['a hexadecimal text', [historyBar({ open: '0x10' })], []],
        ['a date that does not exist', [historyBar({ datetime: '2024-02-30 00:00:00' })], []],
        ['another date layout', [historyBar({ datetime: '2024/01/10 09:30:00' })], []],
        ['an hour past 23', [historyBar({ datetime: '2024-01-10 24:00:00' })], []],
        ['no time', [historyBar({ datetime: undefined })], []],
        ['an item that is no record', [null, 'bar', 7], []],
        ['a row', [['2024-01-10 09:30:00', '10.5', '11', '10.25', '10.75', '1.5']], [good]],
        ['a row without volume', [['2024-01-10 09:30:00', '10.5', '11', '10.25', '10.75']], [{ ...good, volume: 0 }]],
        ['a row with a bad price', [['2024-01-10 09:30:00', '10.5', '', '10.25', '10.75', '1.5']], []],
        ['a row too short', [['2024-01-10 09:30:00', '10.5']], []],
    ];
    for (const [name, input, expected] of cases) {
        await t.test(name, () => assert.deepEqual(core.generated(input), expected));
    }
    await t.test('only the bad bars of a batch are dropped', () => {
        const out = core.generated([historyBar(), historyBar({ close: '' }), historyBar({ datetime: '2024-01-11 09:30:00' })]);
        assert.deepEqual(out.map((b) => b.timestamp), [local(2024, 1, 10, 9, 30), local(2024, 1, 11, 9, 30)]);
    });
    await t.test('bars out of order are sorted, and of two with one time the later wins', () => {
        const out = core.generated([
            historyBar({ datetime: '2024-01-12 00:00:00', close: '12' }),
            historyBar({ datetime: '2024-01-10 00:00:00', close: '10' }),
            historyBar({ datetime: '2024-01-12 00:00:00', close: '12.5' }),
        ]);
        assert.deepEqual(out.map((b) => [b.timestamp, b.close]), [[local(2024, 1, 10), 10], [local(2024, 1, 12), 12.5]]);
    });
});

test('_periodToMs gives each period its length, one minute otherwise', () => {
    const cases = [
        ['M1', MIN], ['M5', 5 * MIN], ['M15', 15 * MIN], ['M30', 30 * MIN], ['H1', HOUR], ['H4', 4 * HOUR],
        ['D1', DAY], ['W1', 7 * DAY], ['N1', 30 * DAY], ['h4', 4 * HOUR], ['J1', MIN], ['', MIN], [undefined, MIN],
    ];
    for (const [code, ms] of cases) {
        assert.equal(core._periodToMs(code), ms, String(code));
    }
});

test('_floorToPeriod starts bars on their period', async (t) => {
    // Thursday 14 March 2024, 13:47:25.500 China time (05:47:25.500 UTC).
    const at = local(2024, 3, 14, 13, 47, 25, 500);
    const cases = [
        ['M1', at, local(2024, 3, 14, 13, 47)],
        ['M5', at, local(2024, 3, 14, 13, 45)],
        ['M15', at, local(2024, 3, 14, 13, 45)],
        ['M30', at, local(2024, 3, 14, 13, 30)],
        ['H1', at, local(2024, 3, 14, 13)],
        // Four-hour bars start on multiples of four hours in UTC: 00, 04, ..., 20 at UTC+8.
        ['H4', at, local(2024, 3, 14, 12)],
        ['H4', local(2024, 3, 14, 7, 59), local(2024, 3, 14, 4)],
        ['D1', at, local(2024, 3, 14)],
        ['D1', local(2024, 3, 14, 0, 0, 0), local(2024, 3, 14)],
        ['W1', at, local(2024, 3, 11)],
        ['W1', local(2024, 3, 17, 23, 59), local(2024, 3, 11)],
        ['W1', local(2024, 3, 11, 0, 0), local(2024, 3, 11)],
        ['N1', at, local(2024, 3, 1)],
        ['N1', local(2024, 3, 1, 0, 0), local(2024, 3, 1)],
        ['N1', local(2024, 2, 29, 23, 59), local(2024, 2, 1)],
        ['N1', local(2024, 1, 1, 0, 0), local(2024, 1, 1)],
        ['n1', at, local(2024, 3, 1)],
        ['d1', at, local(2024, 3, 14)],
        ['Y1', at, local(2024, 3, 14, 13, 47)],
        [undefined, at, local(2024, 3, 14, 13, 47)],
    ];
    for (const [code, ts, expected] of cases) {
        await t.test(`${code} at ${new Date(ts).toString()}`, () => {
            assert.equal(core._floorToPeriod(ts, code), expected);
        });
    }
});

test('_periodEnd counts month bars in calendar months', () => {
    assert.equal(core._periodEnd(local(2024, 2, 1), 'N1'), local(2024, 3, 1));
    assert.equal(core._periodEnd(local(2024, 12, 1), 'N1'), local(2025, 1, 1));
    assert.equal(core._periodEnd(local(2024, 1, 31), 'N1'), local(2024, 2, 29));
    assert.equal(core._periodEnd(local(2024, 3, 14), 'D1'), local(2024, 3, 15));
    assert.equal(core._periodEnd(local(2024, 3, 14, 10), 'M5'), local(2024, 3, 14, 10, 5));
});

test('realToKline merges a tick into the newest bar or opens the next', async (t) => {
    const bar = (ts, over = {}) => Object.assign({ timestamp: ts, open: 10, high: 12, low: 9, close: 11, volume: 500 }, over);
    const tick = (ts, over = {}) => Object.assign({ last: 11.5, bid: 11.4, ask: 11.6, symbol: 'X', timestamp: String(ts / 1000), volume: 0 }, over);
    const updated = (b, price, over = {}) => Object.assign({}, b, { close: price, high: Math.max(b.high, price), low: Math.min(b.low, price) }, over);
    const opened = (ts, price, volume = 0) => ({ timestamp: ts, open: price, high: price, low: price, close: price, volume });

    const m5 = bar(local(2024, 3, 14, 10));
    const d1 = bar(local(2024, 3, 14));
    const offFloor = bar(local(2024, 3, 14, 6));
    const feb = bar(local(2024, 2, 1));
    const cases = [
        ['M5: 10:04:59 updates the 10:00 bar', 'M5', m5, tick(local(2024, 3, 14, 10, 4, 59)), updated(m5, 11.5)],
        ['M5: 10:05:00 opens the 10:05 bar', 'M5', m5, tick(local(2024, 3, 14, 10, 5)), opened(local(2024, 3, 14, 10, 5), 11.5)],
        ['D1: later that day updates', 'D1', d1, tick(local(2024, 3, 14, 15, 30)), updated(d1, 11.5)],
        ['D1: after midnight opens the next day', 'D1', d1, tick(local(2024, 3, 15, 0, 0, 1)), opened(local(2024, 3, 15), 11.5)],
        ['D1: a bar off the floor keeps 24 hours of ticks', 'D1', offFloor, tick(local(2024, 3, 15, 5, 59)), updated(offFloor, 11.5)],
        ['D1: after that the day of the tick opens', 'D1', offFloor, tick(local(2024, 3, 15, 6)), opened(local(2024, 3, 15), 11.5)],
        ['N1: the last day of February updates February', 'N1', feb, tick(local(2024, 2, 29, 14)), updated(feb, 11.5)],
        ['N1: 1 March opens March', 'N1', feb, tick(local(2024, 3, 1, 9)), opened(local(2024, 3, 1), 11.5)],
        ['N1: 2 March opens March, not February again', 'N1', feb, tick(local(2024, 3, 2, 9)), opened(local(2024, 3, 1), 11.5)],
        ['W1: Sunday updates the week', 'W1', bar(local(2024, 3, 11)), tick(local(2024, 3, 17, 22)), updated(bar(local(2024, 3, 11)), 11.5)],
        ['W1: Monday opens the next week', 'W1', bar(local(2024, 3, 11)), tick(local(2024, 3, 18, 9)), opened(local(2024, 3, 18), 11.5)],
        ['H4: a tick in the 12:00 bar', 'H4', bar(local(2024, 3, 14, 12)), tick(local(2024, 3, 14, 15, 59)), updated(bar(local(2024, 3, 14, 12)), 11.5)],
        ['a tick older than the newest bar updates it', 'M5', m5, tick(local(2024, 3, 14, 9, 0)), updated(m5, 11.5)],
        ['a price above the high raises it', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: 13 }), updated(m5, 13)],
        ['a price below the low lowers it', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: 8.5 }), updated(m5, 8.5)],
        ['the tick volume adds up', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { volume: 7 }), updated(m5, 11.5, { volume: 507 })],
        ['a last of 0 uses the bid', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: 0 }), updated(m5, 11.4)],
        ['a missing last uses the bid', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: null }), updated(m5, 11.4)],
        ['a last that is no number uses the bid', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: 'abc' }), updated(m5, 11.4)],
        ['a numeric text counts', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: '12.25' }), updated(m5, 12.25)],
        ['an empty chart: the tick opens the first bar', 'M5', {}, tick(local(2024, 3, 14, 10, 7)), opened(local(2024, 3, 14, 10, 5), 11.5)],
        ['no usable price: nothing', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: 0, bid: '' }), null],
        ['a bid of 0: nothing', 'M5', m5, tick(local(2024, 3, 14, 10, 1), { last: null, bid: 0 }), null],
        ['no time: nothing', 'M5', m5, tick(0, { timestamp: '' }), null],
        ['a time that is no number: nothing', 'M5', m5, tick(0, { timestamp: 'soon' }), null],
    ];
    for (const [name, period, newest, data, expected] of cases) {
        await t.test(name, () => {
            assert.deepEqual(core.realToKline(data, Object.assign({}, newest), period), expected);
        });
    }
    await t.test("without a period the page's prion is used", () => {
        globalThis.prion = 'M5';
        try {
            assert.deepEqual(core.realToKline(tick(local(2024, 3, 14, 10, 5)), Object.assign({}, m5)),
                opened(local(2024, 3, 14, 10, 5), 11.5));
        } finally {
            delete globalThis.prion;
        }
    });
});

test('_visibleTimes picks the first and the last bar in view', () => {
    const bars = [1000, 2000, 3000, 4000, 5000].map((timestamp) => ({ timestamp }));
    const cases = [
        ['the view reaches past the newest bar', { realFrom: 1, realTo: 9 }, bars, ['3000', '5000']],
        ['scrolled back into history', { realFrom: 1, realTo: 4 }, bars, ['2000', '4000']],
        ['an empty chart', { realFrom: 0, realTo: 10 }, [], ['', '']],
        ['fewer bars than the view holds', { realFrom: 4, realTo: 9 }, bars, ['', '5000']],
    ];
    for (const [name, range, list, expected] of cases) {
        assert.deepEqual(core._visibleTimes(range, list), expected, name);
    }
});

test('scrollStep ends when the target is loaded or cannot be reached', () => {
    const max = core.SCROLL_MAX_IDLE_STEPS;
    const cases = [
        ['an empty chart: the new series is awaited', undefined, 5000, false, 0, 'wait'],
        ['an empty chart for too long', undefined, 5000, false, max, 'stop'],
        ['an older bar is loaded', 4000, 5000, false, 0, 'stop'],
        ['the target is the oldest bar', 5000, 5000, false, 0, 'scroll'],
        ['the target is older than every bar', 6000, 5000, false, 3, 'scroll'],
        ['no older bars exist', 6000, 5000, true, 0, 'stop'],
        ['no older bar has come for too long', 6000, 5000, false, max, 'stop'],
    ];
    for (const [name, oldest, target, noMore, idle, expected] of cases) {
        assert.equal(core.scrollStep(oldest, target, noMore, idle, max), expected, name);
    }
});

test('_olderBars keeps only bars before the first one', () => {
    const bars = [1000, 2000, 3000].map((timestamp) => ({ timestamp }));
    assert.deepEqual(core._olderBars(bars, 2000).map((b) => b.timestamp), [1000]);
    assert.deepEqual(core._olderBars(bars, NaN), bars);
});
