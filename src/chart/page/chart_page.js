// The chart page's own functions that the host's scripts call by name, and the few hooks
// that pass the page's requests to the host object `window.connection`. The arithmetic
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

// Hands the whole bar list to the host for the time marks of the tool ruxi_type.
function getKline(ruxi_type) {
    if (window.connection && typeof window.connection.callback_inong === 'function') {
        window.connection.callback_inong(ruxi_type, chart.getDataList());
    }
}

// One step of a scroll to targetTime, run every 100 ms by the timer intervalId: scrolls
// toward the target and stops the timer once the target is inside the loaded bars, or
// once it cannot be reached (no bars, no older bars, or none arriving any more).
function scrollUntilEnd(targetTime, intervalId) {
    var list = chart.getDataList();
    var oldest = list.length > 0 ? list[0].timestamp : undefined;
    var state = chartState.scrolls[intervalId];
    if (state === undefined) {
        state = chartState.scrolls[intervalId] = { oldest: oldest, idle: -1 };
    }
    state.idle = oldest === state.oldest ? state.idle + 1 : 0;
    state.oldest = oldest;
    if (scrollStep(oldest, targetTime, chartState.noMoreHistory, state.idle, SCROLL_MAX_IDLE_STEPS) === 'stop') {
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
