// Helper of make_table.sh: node make_table.mjs <folder holding node_modules> [--with-time]
import { createRequire } from 'node:module';
import path from 'node:path';

const [pkgDir, ...flags] = process.argv.slice(2);
const withTime = flags.includes('--with-time');
const require = createRequire(path.join(path.resolve(pkgDir), 'index.js'));
const { Lunar, LunarYear } = require('lunar-javascript');
const { version } = require('lunar-javascript/package.json');

const FIRST = 1990;
const LAST = 2035;

// The library lists each lunar year's terms from the 大雪 before it to the 惊蛰 after
// it; the ones outside the year carry a code in place of a name.
const CODES = {
  DA_XUE: '大雪', DONG_ZHI: '冬至', XIAO_HAN: '小寒', DA_HAN: '大寒',
  LI_CHUN: '立春', YU_SHUI: '雨水', JING_ZHE: '惊蛰',
};

// Its Julian days are Beijing wall-clock time, so reading them back as UTC gives the
// Beijing date and time with no zone database involved.
function beijing(jd) {
  const d = new Date(Math.round((jd - 2440587.5) * 86400000));
  return d.toISOString().slice(0, 19).split('T');
}

const rows = new Map();
for (let year = FIRST - 1; year <= LAST + 1; ++year) {
  const names = Lunar.fromYmd(year, 6, 1).getJieQiList();
  const days = LunarYear.fromYear(year).getJieQiJulianDays();
  if (names.length !== days.length) throw new Error(`name and day lists differ in ${year}`);
  names.forEach((code, i) => {
    const name = CODES[code] ?? code;
    const [date, time] = beijing(days[i]);
    if (+date.slice(0, 4) < FIRST || +date.slice(0, 4) > LAST) return;
    const key = `${date.slice(0, 4)}\t${name}`;
    const old = rows.get(key);
    if (old && old.date !== date) throw new Error(`${key}: ${old.date} and ${date}`);
    rows.set(key, { date, name, time });
  });
}

const sorted = [...rows.values()].sort((a, b) => (a.date + a.time).localeCompare(b.date + b.time));
if (sorted.length !== 24 * (LAST - FIRST + 1)) throw new Error(`expected 24 terms a year, got ${sorted.length}`);
console.log(`# solar terms ${FIRST}-${LAST}, China date; lunar-javascript ${version}; tools/solar-terms/make_table.sh`);
for (const r of sorted) console.log(withTime ? `${r.date}\t${r.name}\t${r.time}` : `${r.date}\t${r.name}`);
