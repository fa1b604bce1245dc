// The arithmetic of the chart page's own drawings (src/chart/page/chart_core.js) under
// node's test runner: measurement ladders and their labels, the second price taken from a
// bar, time-cycle marks and the pairing of time-mark texts with bars.
process.env.TZ = 'Asia/Shanghai';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const core = require(path.join(__dirname, '..', '..', 'src', 'chart', 'page', 'chart_core.js'));

const DAY = 24 * 60 * 60 * 1000;
const T0 = new Date(2024, 0, 2).getTime();
// n daily bars from T0; `over` changes single bars by index.
const bars = (n, over = {}) => Array.from({ length: n }, (_, i) => Object.assign(
    { timestamp: T0 + i * DAY, open: 10, high: 11, low: 9, close: 10.5, volume: 0 }, over[i] || {}));
const prices = (levels) => levels.map((l) => l.price);
const close = (actual, expected) => {
    assert.equal(actual.length, expected.length);
    actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1e-9, `level ${i}: ${v} != ${expected[i]}`));
};

test('level table: eleven multiples and names, five solid lines', () => {
    assert.deepEqual(core.PERCENTS, [0, 1, 1.83, 2.51, 3.73, 4.42, 5.13, 6.44, 7.34, 8.29, 9.8]);
    assert.deepEqual(core.PERCENTSNAMES, ['a线', 'b线', '1线', '2线', '3线', '4线', '5线', '6线', '7线', '8线', '极线']);
    const solid = core.measureLevels(1, 2, 2).filter((l) => l.solid).map((l) => l.index);
    assert.deepEqual(solid, [0, 1, 4, 7, 10]);
});

test('formatLevelPrice rounds on decimal digits and writes plain numbers', () => {
    const cases = [
        [1.005, 2, '1.01'],
        [1.015, 2, '1.02'],
        [-1.005, 2, '-1.01'],
        [2.5, 0, '3'],
        [0.125, 2, '0.13'],
        [27.099999999999994, 2, '27.1'],
        [118.30000000000001, 2, '118.3'],
        [91.7, 2, '91.7'],
        [12, 2, '12'],
        [9.995, 2, '10'],
        [99.5, 0, '100'],
        [-0.004, 2, '0'],
        [-0, 2, '0'],
        [0, 0, '0'],
        [-39, 2, '-39'],
        [1234.5678, 0, '1235'],
        [0.00012345, 6, '0.000123'],
        [1e-7, 2, '0'],
        [NaN, 2, ''],
        [Infinity, 2, ''],
        [3.14159, undefined, '3.14'],
    ];
    for (const [value, precision, expected] of cases) {
        assert.equal(core.formatLevelPrice(value, precision), expected, `${value} at ${precision}`);
    }
});

test('measureLevels labels every level with its price and name', async (t) => {
    await t.test('a bar 100..110 measured from its high', () => {
        const labels = core.measureLevels(110, 100, 2).map((l) => l.label);
        assert.deepEqual(labels, ['110 (a线)', '100 (b线)', '91.7 (1线)', '84.9 (2线)', '72.7 (3线)', '65.8 (4线)',
            '58.7 (5线)', '45.6 (6线)', '36.6 (7线)', '27.1 (8线)', '12 (极线)']);
    });
    await t.test('precision 0 gives whole numbers', () => {
        const labels = core.measureLevels(110, 100, 0).map((l) => l.label.split(' ')[0]);
        assert.deepEqual(labels, ['110', '100', '92', '85', '73', '66', '59', '46', '37', '27', '12']);
    });
    await t.test('a box from 10 to 5 reaches below zero', () => {
        const levels = core.measureLevels(10, 5, 2);
        assert.equal(levels[10].label, '-39 (极线)');
        assert.equal(levels[9].label, '-31.45 (8线)');
    });
    await t.test('a price that is no number gives no ladder', () => {
        assert.deepEqual(core.measureLevels(NaN, 5, 2), []);
        assert.deepEqual(core.measureLevels(10, undefined, 2), []);
    });
});

test('measureSecondPrice takes B from the bar, the high first', async (t) => {
    const bar = { open: 105, close: 103, high: 110, low: 100 };
    const rising = { open: 103, close: 105, high: 110, low: 100 };
    const cases = [
        ['single bar from the high', 'tamkDan', 110, bar, 100],
        ['single bar from the low', 'tamkDan', 100, bar, 110],
        ['single bar from a body end', 'tamkDan', 105, bar, NaN],
        ['wick from the high of a falling bar: the open', 'tamkYing', 110, bar, 105],
        ['wick from the low of a falling bar: the close', 'tamkYing', 100, bar, 103],
        ['wick from the high of a rising bar: the close', 'tamkYing', 110, rising, 105],
        ['wick from the low of a rising bar: the open', 'tamkYing', 100, rising, 103],
        ['wick from a body end', 'tamkYing', 103, bar, NaN],
        ['a bar whose high is its low takes the high case', 'tamkDan', 7, { open: 7, close: 7, high: 7, low: 7 }, 7],
        ['the box takes no price from a bar', 'tamkXiang', 110, bar, NaN],
        ['a low of 0 is no second price', 'tamkDan', 5, { open: 3, close: 4, high: 5, low: 0 }, NaN],
        ['a negative body end is no second price', 'tamkYing', 5, { open: -1, close: -2, high: 5, low: -3 }, NaN],
        ['no bar', 'tamkDan', 110, null, NaN],
    ];
    for (const [name, kind, a, b, expected] of cases) {
        await t.test(name, () => assert.ok(Object.is(core.measureSecondPrice(kind, a, b), expected)));
    }
});

test('ladders of the measurement cases', () => {
    const bar = { open: 105, close: 103, high: 110, low: 100 };
    // Single bar from the low of 100..110: up through 110 to 198.
    const fromLow = core.measureLevels(100, core.measureSecondPrice('tamkDan', 100, bar), 2);
    close(prices(fromLow), core.PERCENTS.map((m) => 100 + 10 * m));
    assert.equal(fromLow[10].label, '198 (极线)');
    // Wick from the high with open 105, close 103: 110 down to 61.
    const wick = core.measureLevels(110, core.measureSecondPrice('tamkYing', 110, bar), 2);
    close(prices(wick), core.PERCENTS.map((m) => 110 - 5 * m));
    assert.equal(wick[10].label, '61 (极线)');
    // No upper wick: every level on one row.
    const flat = { open: 110, close: 103, high: 110, low: 100 };
    const levels = core.measureLevels(110, core.measureSecondPrice('tamkYing', 110, flat), 2);
    assert.deepEqual(prices(levels), new Array(11).fill(110));
});

test('hasTwoPrices: a measurement is complete with two finite prices', () => {
    assert.equal(core.hasTwoPrices([{ value: 1 }, { value: 2, timestamp: 5 }]), true);
    assert.equal(core.hasTwoPrices([{ value: 1 }]), false);
    assert.equal(core.hasTwoPrices([{ value: 1 }, {}]), false);
    assert.equal(core.hasTwoPrices([{ value: 1 }, { value: NaN }]), false);
    assert.equal(core.hasTwoPrices([null, { value: 2 }]), false);
    assert.equal(core.hasTwoPrices(undefined), false);
});

test('time-cycle tables', () => {
    assert.equal(core.SHILIST.length, 59);
    assert.equal(core.SHILIST[core.SHILIST.length - 1], 249);
    assert.ok(core.SHILIST.every((n, i) => i === 0 || n > core.SHILIST[i - 1]));
    const all = [...core.BLUELIST, ...core.REDLIST, ...core.GREYLIST];
    assert.equal(new Set(all).size, all.length, 'no count in two classes');
    assert.ok(all.every((n) => core.SHILIST.includes(n)));
    const cls = (n) => [core.shiClass(n).name, core.shiClass(n).length, core.shiClass(n).color];
    assert.deepEqual(cls(4), ['blue', 40, 'rgba(22, 119, 255, .7)']);
    assert.deepEqual(cls(5), ['red', 50, '#f92855']);
    assert.deepEqual(cls(1), ['grey', 20, 'rgba(146, 154, 165, .2)']);
    assert.deepEqual(cls(3), ['other', 30, 'rgba(255, 150, 0, .4)']);
    assert.deepEqual(cls(249), ['other', 30, 'rgba(255, 150, 0, .4)']);
});

test('shiMarks counts from the clicked bar', async (t) => {
    const counts = (marks) => marks.map((m) => m.count);
    await t.test('the clicked bar and 10 after it: counts 1 to 9 and 11', () => {
        const marks = core.shiMarks(5, 16);
        assert.deepEqual(counts(marks), [1, 2, 3, 4, 5, 6, 7, 8, 9, 11]);
        assert.deepEqual(marks.map((m) => m.index), [5, 6, 7, 8, 9, 10, 11, 12, 13, 15]);
    });
    await t.test('the first loaded bar counts too', () => {
        assert.deepEqual(core.shiMarks(0, 3).map((m) => [m.index, m.count]), [[0, 1], [1, 2], [2, 3]]);
    });
    await t.test('the last loaded bar: only count 1, grey', () => {
        const marks = core.shiMarks(9, 10);
        assert.deepEqual(marks.map((m) => [m.index, m.count, m.cls.name]), [[9, 1, 'grey']]);
    });
    await t.test('more than 249 bars after it: the last mark is 249', () => {
        const marks = core.shiMarks(0, 400);
        assert.equal(marks.length, 59);
        assert.deepEqual(marks[marks.length - 1].index, 248);
    });
    await t.test('outside the loaded bars: nothing', () => {
        assert.deepEqual(core.shiMarks(-1, 10), []);
        assert.deepEqual(core.shiMarks(10, 10), []);
        assert.deepEqual(core.shiMarks(0, 0), []);
        assert.deepEqual(core.shiMarks(1.5, 10), []);
    });
    await t.test('a point finds its bar by time', () => {
        const list = bars(20);
        assert.deepEqual(counts(core.shiMarksForPoint({ timestamp: T0, dataIndex: 0, value: 10 }, list)).slice(0, 3), [1, 2, 3]);
        assert.equal(core.shiMarksForPoint({ timestamp: T0 + 17 * DAY }, list)[0].index, 17);
        // A time between bars, before the loaded bars, or none (a point right of the last bar).
        assert.deepEqual(core.shiMarksForPoint({ timestamp: T0 + DAY / 2 }, list), []);
        assert.deepEqual(core.shiMarksForPoint({ timestamp: T0 - DAY }, list), []);
        assert.deepEqual(core.shiMarksForPoint({ dataIndex: 25, value: 10 }, list), []);
        assert.deepEqual(core.shiMarksForPoint(undefined, list), []);
    });
    await t.test('older bars loaded in front keep the marked bars', () => {
        const list = bars(30);
        const point = { timestamp: T0 + 10 * DAY };
        const before = core.shiMarksForPoint(point, list).map((m) => list[m.index].timestamp);
        const older = Array.from({ length: 5 }, (_, i) => ({ timestamp: T0 - (5 - i) * DAY, low: 1, high: 2 }));
        const longer = older.concat(list);
        const after = core.shiMarksForPoint(point, longer).map((m) => longer[m.index].timestamp);
        assert.deepEqual(after, before);
    });
});

test('timeMarkBars pairs texts with bars', async (t) => {
    const times = (list) => list.map((b) => b.timestamp);
    await t.test('by time: bars added later keep the marks on their days', () => {
        const list = bars(5);
        const data = { texts: ['无', '转折', '无', '15', '*20'], times: times(list) };
        const expected = [{ index: 1, text: '转折' }, { index: 3, text: '15' }, { index: 4, text: '*20' }];
        assert.deepEqual(core.timeMarkBars(data, list), expected);
        // Two new days appended: the same bars keep the same texts.
        assert.deepEqual(core.timeMarkBars(data, bars(7)), expected);
        // Two older days in front: the marks move with their bars.
        const older = [{ timestamp: T0 - 2 * DAY, low: 9 }, { timestamp: T0 - DAY, low: 9 }];
        assert.deepEqual(core.timeMarkBars(data, older.concat(list)),
            expected.map((m) => ({ index: m.index + 2, text: m.text })));
    });
    await t.test('by time: texts of bars no longer loaded are not drawn', () => {
        const list = bars(3);
        const data = { texts: ['转折', '转折', '转折', '转折'], times: [T0 - DAY, T0, T0 + DAY / 2, T0 + 2 * DAY] };
        assert.deepEqual(core.timeMarkBars(data, list), [{ index: 0, text: '转折' }, { index: 2, text: '转折' }]);
    });
    await t.test('by time: a bar whose low is no number gets no mark', () => {
        const list = bars(3, { 1: { low: null } });
        const data = { texts: ['1', '2', '3'], times: times(list) };
        assert.deepEqual(core.timeMarkBars(data, list).map((m) => m.index), [0, 2]);
    });
    await t.test('a plain list: the last text under the newest bar', () => {
        const list = bars(4);
        assert.deepEqual(core.timeMarkBars(['转折', '无', '6', '无'], list), [{ index: 0, text: '转折' }, { index: 2, text: '6' }]);
        // A bar appended later moves every mark one bar on.
        assert.deepEqual(core.timeMarkBars(['转折', '无', '6', '无'], bars(5)), [{ index: 1, text: '转折' }, { index: 3, text: '6' }]);
    });
    await t.test('a plain list longer than the bars: the oldest texts are not drawn', () => {
        assert.deepEqual(core.timeMarkBars(['a', 'b', 'c', 'd', 'e'], bars(3)).map((m) => m.text), ['c', 'd', 'e']);
    });
    await t.test('a plain list: a bar whose low is no number uses up its text', () => {
        const list = bars(3, { 2: { low: 'x' } });
        assert.deepEqual(core.timeMarkBars(['a', 'b', 'c'], list), [{ index: 0, text: 'a' }, { index: 1, text: 'b' }]);
    });
    await t.test('no bars, or data of another shape: nothing', () => {
        assert.deepEqual(core.timeMarkBars(['a'], []), []);
        assert.deepEqual(core.timeMarkBars({ texts: ['a'] }, bars(2)), []);
        assert.deepEqual(core.timeMarkBars('转折', bars(2)), []);
        assert.deepEqual(core.timeMarkBars(undefined, bars(2)), []);
    });
});

test('ladderRowShows keeps the rows whose line or label reaches into the pane', () => {
    const cases = [
        [0, 300, true],
        [150, 300, true],
        [300, 300, true],
        [-1, 300, true], // the line's lower half still shows
        [-3, 300, false], // above the pane: the label stands above its line
        [320, 300, true], // below the pane: the label's top still shows
        [330, 300, false],
        [5000, 300, false],
        [-5000, 300, false],
        [NaN, 300, false],
        [Infinity, 300, false],
        [10000, undefined, true], // no pane height: nothing below is left out
    ];
    for (const [y, height, shows] of cases) {
        assert.equal(core.ladderRowShows(y, height), shows, `row at ${y} in ${height}`);
    }
});
