// The day page's detail view. Every sample of the day is in the page (see
// day_detail.h for the format); this draws any span of it, from a minute to
// the whole day, for every target at once on one time axis, below each
// target's day chart. The page reads the same without it: the day charts and
// summaries are all in the markup, and a section whose data cannot be read
// simply gets no detail.
(function () {
  'use strict';

  const DAY = 86400000;
  const MIN_SPAN = 60000;
  const FINE_SPAN = 15 * 60000;  // at or below, every sample is a mark of its own
  const CLICK_SPAN = 15 * 60000;
  // The day chart's geometry (report_page.h), so that both plots line up.
  const WIDTH = 1024;
  const HEIGHT = 230;
  const LEFT = 48;
  const COLUMNS = 960;
  const TOP = 22;
  const PLOT_H = 180;
  const BOTTOM = TOP + PLOT_H;
  const STRIP = 6;
  const COLOUR = {
    answer: '#1d4f9c', band: '#8fb8ea', lost: '#e0201b', warn: '#ef8a00',
    plot: '#f7f9fc', frame: '#c9d1dc', grid: '#e1e6ee', tick: '#8a94a3', text: '#555',
  };
  const TIME_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600]
    .map((s) => s * 1000);
  const SVG_NS = 'http://www.w3.org/2000/svg';

  // ---- The data: Base64 of zlib streams of LEB128 varints.

  function base64Bytes(text) {
    text = text.trim();
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const raw = atob(text);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  }

  async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function damaged() {
    return new Error('damaged detail data');
  }

  // Reads unsigned varints of at most 7 bytes: every value stays an exact number.
  function reader(bytes) {
    let at = 0;
    return {
      varint() {
        let value = 0;
        let scale = 1;
        for (let k = 0; k < 7 && at < bytes.length; k++) {
          const byte = bytes[at++];
          value += (byte & 127) * scale;
          if (byte < 128) return value;
          scale *= 128;
        }
        throw damaged();
      },
      byte() {
        if (at >= bytes.length) throw damaged();
        return bytes[at++];
      },
      done: () => at === bytes.length,
    };
  }

  // The shared times: each the zigzag of its distance from where it was
  // expected, the previous grid point plus the usual gap.
  function decodeTimeline(bytes) {
    const r = reader(bytes);
    if (r.byte() !== 1) throw damaged();
    const count = r.varint();
    const interval = r.varint();
    if (count > bytes.length || interval < 1 || interval > DAY) throw damaged();
    const times = new Int32Array(count);
    let point = -1;
    for (let i = 0; i < count; i++) {
      const z = r.varint();
      const distance = z % 2 === 0 ? z / 2 : -(z + 1) / 2;
      const expected = point < 0 ? 0 : point + interval;
      const time = expected + distance;
      if (time < 0 || time >= DAY || (i > 0 && time < times[i - 1])) throw damaged();
      times[i] = time;
      point = point >= 0 && distance >= -64 && distance <= 63 ? expected : time;
    }
    if (!r.done()) throw damaged();
    return times;
  }

  // One section's code per shared time: 0 for none, 1 for a lost probe, RTT + 2.
  function decodeSection(bytes, timeline) {
    const r = reader(bytes);
    if (r.byte() !== 1 || r.varint() !== timeline.length) throw damaged();
    const times = new Int32Array(timeline.length);
    const rtt = new Int32Array(timeline.length);
    let n = 0;
    for (let i = 0; i < timeline.length; i++) {
      const code = r.varint();
      if (code === 0) continue;
      if (code > 2147483648) throw damaged();
      times[n] = timeline[i];
      rtt[n++] = code - 2;  // -1: lost
    }
    if (!r.done()) throw damaged();
    return { times: times.slice(0, n), rtt: rtt.slice(0, n) };
  }

  async function decodeAll(sources) {
    const timelineElement = document.getElementById('times');
    if (!timelineElement || typeof DecompressionStream !== 'function') return [];
    const timeline = decodeTimeline(await inflate(base64Bytes(timelineElement.textContent)));
    return Promise.all(sources.map(async (source) => {
      try {
        return Object.assign(source, decodeSection(await inflate(base64Bytes(source.data.textContent)), timeline));
      } catch (e) {
        return null;  // this section goes without detail
      }
    }));
  }

  // ---- Numbers and times.

  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  const two = (n) => String(n).padStart(2, '0');

  function clock(ms, seconds) {
    const s = Math.floor(ms / 1000);
    const text = two(Math.floor(s / 3600)) + ':' + two(Math.floor(s / 60) % 60);
    return seconds ? text + ':' + two(s % 60) : text;
  }

  const clockMs = (ms) => clock(ms, true) + '.' + String(ms % 1000).padStart(3, '0');

  // The first index whose time is at or after `t`.
  function lowerBound(times, t) {
    let lo = 0;
    let hi = times.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (times[mid] < t) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // The k-th smallest of a[0..n), reordering a: a median without a sort.
  function select(a, n, k) {
    let left = 0;
    let right = n - 1;
    while (right > left) {
      const pivot = a[(left + right) >>> 1];
      let i = left;
      let j = right;
      while (i <= j) {
        while (a[i] < pivot) i++;
        while (a[j] > pivot) j--;
        if (i <= j) {
          const t = a[i];
          a[i++] = a[j];
          a[j--] = t;
        }
      }
      if (k <= j) right = j; else if (k >= i) left = i; else break;
    }
    return a[k];
  }

  // 1, 2 or 5 times a power of ten, at or above `v`.
  function niceAbove(v) {
    for (let power = 1; ; power *= 10) {
      for (const lead of [1, 2, 5]) {
        if (lead * power >= v || lead * power >= 2e9) return lead * power;
      }
    }
  }

  // The top of a span's scale, with some room above its highest answer. A
  // threshold far above the traffic would flatten it; one within reach is shown.
  function scaleTop(highest, warn) {
    if (highest < 0) return niceAbove(warn > 0 ? warn * 1.1 : 1);  // nothing answered: the threshold gives the scale
    let top = Math.max(highest * 1.1, 1);
    if (warn > 0 && warn <= 3 * highest) top = Math.max(top, warn * 1.1);
    return niceAbove(top);
  }

  // The usual gap between samples: a line that jumps much farther would claim
  // answers in a stretch that has none.
  function usualGap(times) {
    const gaps = new Int32Array(Math.max(times.length - 1, 0));
    let n = 0;
    for (let i = 1; i < times.length; i++) {
      if (times[i] > times[i - 1]) gaps[n++] = times[i] - times[i - 1];
    }
    return n ? select(gaps, n, n >> 1) : 1000;
  }

  // ---- The page.

  function readTexts() {
    const texts = {
      hint: 'Drag across a chart to look closer: \u2190/\u2192 pan, +/\u2212 zoom, Esc back to the whole day',
      whole_day: 'Whole day', lost: 'lost', none: 'No answers in this span',
      alt: '{1}\u2013{2}: lowest {3} ms, median {4} ms, highest {5} ms, {6} lost',
      warn_above: 'warning threshold {1} ms above the scale \u2191',
    };
    try {
      const own = JSON.parse(document.getElementById('detail-texts').textContent);
      for (const key of Object.keys(texts)) {
        if (typeof own[key] === 'string') texts[key] = own[key];
      }
    } catch (e) {
      // the page's own words are missing: the English ones will do
    }
    return texts;
  }

  function element(tag, css, text) {
    const e = document.createElement(tag);
    if (css) e.style.cssText = css;
    if (text) e.textContent = text;
    return e;
  }

  async function start() {
    const sources = [];
    for (const section of document.querySelectorAll('section.target')) {
      const svg = section.querySelector('svg.chart');
      const data = section.querySelector('script.samples');
      if (svg && data) sources.push({ section, svg, data, warn: Number(section.dataset.warn) || 0 });
    }
    if (!sources.length) return;
    const began = performance.now();
    const targets = (await decodeAll(sources)).filter((t) => t);
    const decodeMs = performance.now() - began;
    if (!targets.length) return;
    const view = new DetailView(targets, readTexts());
    document.body.dataset.decodeMs = decodeMs.toFixed(1);
    view.followHash();
  }

  class DetailView {
    constructor(targets, texts) {
      this.targets = targets;
      this.texts = texts;
      this.span = null;  // {start, end}: ms of the day, whole seconds
      this.drag = null;
      this.dpr = window.devicePixelRatio || 1;
      const most = Math.max(...targets.map((t) => t.times.length));
      this.scratch = new Int32Array(most);
      this.counts = new Int32Array(65536);
      this.columns = { low: new Int32Array(COLUMNS), high: new Int32Array(COLUMNS), lost: new Int32Array(COLUMNS) };
      this.buildBar(document.querySelector('section.target'));
      for (const target of targets) this.buildTarget(target);
      this.listen();
    }

    buildBar(before) {
      const bar = element('div', 'position:sticky;top:0;z-index:2;background:#fff;display:flex;align-items:center;' +
        'gap:14px;max-width:1024px;padding:5px 0;font-size:13px;border-bottom:1px solid ' + COLOUR.grid);
      bar.className = 'detail-bar';
      bar.append(element('span', 'color:' + COLOUR.text + ';flex:1', this.texts.hint));
      this.spanText = element('b', 'display:none');
      this.spanText.setAttribute('aria-live', 'polite');
      this.wholeDay = element('button', 'display:none', this.texts.whole_day);
      this.wholeDay.type = 'button';
      this.wholeDay.addEventListener('click', () => this.close());
      bar.append(this.spanText, this.wholeDay);
      before.before(bar);
    }

    buildTarget(target) {
      target.gap = usualGap(target.times);
      const wrap = element('div', 'position:relative;width:' + WIDTH + 'px;display:none;user-select:none;touch-action:pan-y');
      wrap.className = 'detail';
      const canvas = element('canvas', 'display:block;width:' + WIDTH + 'px;height:' + HEIGHT + 'px;cursor:crosshair');
      canvas.setAttribute('role', 'img');
      target.selection = element('div', 'position:absolute;top:' + TOP + 'px;height:' + PLOT_H +
        'px;background:rgba(29,79,156,.18);pointer-events:none;display:none');
      target.tip = element('div', 'position:absolute;pointer-events:none;display:none;white-space:nowrap;' +
        'background:#fff;border:1px solid ' + COLOUR.frame + ';padding:1px 6px;font-size:12px;box-shadow:0 1px 3px rgba(0,0,0,.15)');
      wrap.append(canvas, target.selection, target.tip);
      target.svg.after(wrap);
      target.wrap = wrap;
      target.canvas = canvas;
      target.ctx = canvas.getContext('2d');
      this.sizeCanvas(target);
      // The span (or a drag across it) on the day chart.
      const mark = document.createElementNS(SVG_NS, 'rect');
      mark.setAttribute('y', TOP);
      mark.setAttribute('height', PLOT_H);
      mark.setAttribute('fill', COLOUR.answer);
      mark.setAttribute('fill-opacity', '0.15');
      mark.setAttribute('pointer-events', 'none');
      mark.setAttribute('display', 'none');
      target.svg.append(mark);
      target.mark = mark;
      target.svg.style.userSelect = 'none';
      target.svg.style.touchAction = 'pan-y';
      target.svg.style.cursor = 'crosshair';
    }

    sizeCanvas(target) {
      target.canvas.width = Math.round(WIDTH * this.dpr);
      target.canvas.height = Math.round(HEIGHT * this.dpr);
    }

    listen() {
      for (const target of this.targets) {
        target.svg.addEventListener('pointerdown', (e) => this.press(e, target, 'day'));
        target.canvas.addEventListener('pointerdown', (e) => this.press(e, target, 'detail'));
        target.canvas.addEventListener('pointermove', (e) => { if (!this.drag) this.hover(e, target); });
        target.canvas.addEventListener('pointerleave', () => this.unhover(target));
      }
      window.addEventListener('pointermove', (e) => this.move(e));
      window.addEventListener('pointerup', (e) => this.release(e));
      window.addEventListener('pointercancel', () => this.endDrag());
      document.addEventListener('keydown', (e) => this.key(e));
      window.addEventListener('hashchange', () => this.followHash());
      window.addEventListener('scroll', () => { if (this.span) this.drawVisible(); }, { passive: true });
      window.addEventListener('beforeprint', () => { if (this.span) this.drawVisible(true); });
      window.addEventListener('resize', () => {
        const dpr = window.devicePixelRatio || 1;
        if (dpr !== this.dpr) {
          this.dpr = dpr;
          for (const target of this.targets) {
            this.sizeCanvas(target);
            target.stale = true;
          }
        }
        if (this.span) this.drawVisible();
      });
    }

    // ---- Choosing the span.

    // Whole seconds, 1 minute to the whole day, inside the day.
    setSpan(start, width) {
      width = clamp(Math.round(width / 1000) * 1000, MIN_SPAN, DAY);
      start = clamp(Math.round(start / 1000) * 1000, 0, DAY - width);
      if (this.span && this.span.start === start && this.span.end === start + width) return;
      this.span = { start, end: start + width };
      this.showSpan();  // first: what is on screen depends on it
      this.render();
      this.writeHash();
    }

    close() {
      if (!this.span) return;
      this.span = null;
      for (const target of this.targets) {
        target.wrap.style.display = 'none';
        target.mark.setAttribute('display', 'none');
      }
      delete document.body.dataset.span;
      this.spanText.style.display = this.wholeDay.style.display = 'none';
      this.writeHash();
    }

    pan(direction) {
      const { start, end } = this.span;
      const width = end - start;
      if (direction < 0 && start === 0) return this.toOtherDay('prev-day', clock(DAY - width, width % 60000) + '-24:00');
      if (direction > 0 && end === DAY) return this.toOtherDay('next-day', '00:00-' + clock(width, width % 60000));
      this.setSpan(start + direction * width / 2, width);
    }

    // A span of `width` (1 minute to the whole day) around `centre`, as far as the day allows.
    around(centre, width) {
      width = clamp(width, MIN_SPAN, DAY);
      this.setSpan(centre - width / 2, width);
    }

    zoom(factor) {
      const { start, end } = this.span || { start: 0, end: DAY };
      this.around((start + end) / 2, (end - start) * factor);
    }

    // The neighbouring day's page, at the same width on the near side of midnight.
    toOtherDay(id, span) {
      const link = document.getElementById(id);
      if (!link || !link.href) return;
      const url = new URL(link.href);
      url.hash = 't=' + span;
      location.assign(url.href);
    }

    key(e) {
      if (e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented) return;
      switch (e.key) {
        case 'ArrowLeft':
        case 'ArrowRight':
          if (!this.span) return;
          this.pan(e.key === 'ArrowLeft' ? -1 : 1);
          break;
        case '+':
        case '=':
          this.zoom(0.5);
          break;
        case '-':
        case '_':
        case '\u2212':
          if (!this.span) return;
          this.zoom(2);
          break;
        case 'Escape':
          if (this.drag) this.endDrag();
          else if (this.span) this.close();
          else return;
          break;
        default:
          return;
      }
      e.preventDefault();
    }

    // ---- The address: #t=14:00-14:15, or with seconds.

    writeHash() {
      let address = location.href.split('#')[0];
      if (this.span) {
        const seconds = this.span.start % 60000 !== 0 || this.span.end % 60000 !== 0;
        address += '#t=' + clock(this.span.start, seconds) + '-' + clock(this.span.end, seconds);
      }
      if (address === location.href) return;
      try {
        history.replaceState(history.state, '', address);
      } catch (e) {
        location.replace(address);
      }
    }

    followHash() {
      const m = /^#t=(\d{1,2}):(\d\d)(?::(\d\d))?-(\d{1,2}):(\d\d)(?::(\d\d))?$/.exec(location.hash);
      if (!m) {
        if (!location.hash) this.close();
        return;
      }
      const at = (h, min, s) => (min < 60 && s < 60 ? ((h * 60 + min) * 60 + s) * 1000 : NaN);
      const start = at(+m[1], +m[2], +(m[3] || 0));
      const end = at(+m[4], +m[5], +(m[6] || 0));
      if (start < end && end <= DAY) this.setSpan(start, end - start);
    }

    // ---- Dragging and clicking.

    // `x` of the chart's own coordinates (the svg's, the canvas's CSS pixels).
    chartX(e, el) {
      const box = el.getBoundingClientRect();
      return (e.clientX - box.left) * WIDTH / (box.width || WIDTH);
    }

    timeAt(drag, x) {
      return drag.from + (clamp(x, LEFT, LEFT + COLUMNS) - LEFT) * drag.width / COLUMNS;
    }

    press(e, target, kind) {
      if (e.button !== 0 || !e.isPrimary) return;
      const el = kind === 'day' ? target.svg : target.canvas;
      const from = kind === 'day' ? 0 : this.span.start;
      const width = kind === 'day' ? DAY : this.span.end - this.span.start;
      this.drag = { target, kind, el, from, width, x0: this.chartX(e, el), moved: false };
      this.unhover(target);
    }

    move(e) {
      const drag = this.drag;
      if (!drag) return;
      const x = clamp(this.chartX(e, drag.el), LEFT, LEFT + COLUMNS);
      const x0 = clamp(drag.x0, LEFT, LEFT + COLUMNS);
      if (Math.abs(x - drag.x0) >= 3) drag.moved = true;
      if (!drag.moved) return;
      const left = Math.min(x, x0);
      const width = Math.max(Math.abs(x - x0), 1);
      if (drag.kind === 'day') {
        drag.target.mark.setAttribute('x', left);
        drag.target.mark.setAttribute('width', width);
        drag.target.mark.setAttribute('display', 'inline');
      } else {
        Object.assign(drag.target.selection.style, { left: left + 'px', width: width + 'px', display: 'block' });
      }
    }

    release(e) {
      const drag = this.drag;
      if (!drag) return;
      this.endDrag();
      const x = this.chartX(e, drag.el);
      if (Math.abs(x - drag.x0) >= 3) drag.moved = true;
      if (drag.moved) {
        const a = Math.round(this.timeAt(drag, drag.x0) / 1000) * 1000;
        const b = Math.round(this.timeAt(drag, x) / 1000) * 1000;
        this.around((a + b) / 2, Math.abs(b - a));
      } else if (drag.kind === 'day') {
        // A click: a quarter of an hour around the middle of that column.
        const column = clamp(Math.floor(drag.x0 - LEFT), 0, COLUMNS - 1);
        this.around((column + 0.5) * DAY / COLUMNS, CLICK_SPAN);
      }
    }

    endDrag() {
      const drag = this.drag;
      if (!drag) return;
      this.drag = null;
      drag.target.selection.style.display = 'none';
      this.showMark(drag.target);
    }

    // ---- Hover.

    hover(e, target) {
      if (!this.span) return;
      const box = target.canvas.getBoundingClientRect();
      const x = this.chartX(e, target.canvas);
      const { start, end } = this.span;
      const t = start + (clamp(x, LEFT, LEFT + COLUMNS) - LEFT) * (end - start) / COLUMNS;
      const lo = lowerBound(target.times, start);
      const hi = lowerBound(target.times, end);
      if (lo === hi) return this.unhover(target);
      const at = clamp(lowerBound(target.times, t), lo, hi - 1);
      const i = at > lo && t - target.times[at - 1] <= target.times[at] - t ? at - 1 : at;
      const rtt = target.rtt[i];
      const text = clockMs(target.times[i]) + ' ' + (rtt < 0 ? this.texts.lost : rtt + ' ms');
      target.canvas.dataset.hover = text;
      const tip = target.tip;
      tip.textContent = text;
      tip.style.display = 'block';
      const y = e.clientY - box.top;
      const flip = x > WIDTH - 200;
      Object.assign(tip.style, {
        left: flip ? '' : (x + 14) + 'px',
        right: flip ? (WIDTH - x + 14) + 'px' : '',
        top: clamp(y - 30, 0, HEIGHT - 24) + 'px',
      });
    }

    unhover(target) {
      target.tip.style.display = 'none';
      delete target.canvas.dataset.hover;
    }

    // ---- Drawing.

    showSpan() {
      const { start, end } = this.span;
      this.spanText.textContent = clock(start, true) + ' \u2013 ' + clock(end, true);
      this.spanText.style.display = this.wholeDay.style.display = '';
      document.body.dataset.span = clock(start, true) + '-' + clock(end, true);
      for (const target of this.targets) {
        target.wrap.style.display = 'block';
        this.showMark(target);
      }
    }

    showMark(target) {
      if (!this.span) return target.mark.setAttribute('display', 'none');
      const { start, end } = this.span;
      target.mark.setAttribute('x', LEFT + start * COLUMNS / DAY);
      target.mark.setAttribute('width', Math.max((end - start) * COLUMNS / DAY, 2));
      target.mark.setAttribute('display', 'inline');
    }

    render() {
      const began = performance.now();
      for (const target of this.targets) {
        this.unhover(target);
        this.measure(target);
        target.stale = true;
      }
      this.drawVisible();
      document.body.dataset.drawMs = (performance.now() - began).toFixed(1);
    }

    // Only the charts on screen are drawn at once, the others as they are
    // scrolled to: rendering every canvas of a long page would take several
    // frames at each step.
    drawVisible(all) {
      for (const target of this.targets) {
        if (!target.stale) continue;
        const box = target.canvas.getBoundingClientRect();
        if (!all && (box.bottom < 0 || box.top > innerHeight)) continue;
        target.stale = false;
        this.draw(target);
      }
    }

    // The span's numbers: the scale, and the words for a screen reader.
    measure(target) {
      const { start, end } = this.span;
      const { times, rtt } = target;
      const lo = lowerBound(times, start);
      const hi = lowerBound(times, end);
      const answers = this.scratch;
      let n = 0;
      let highest = -1;
      let lowest = Infinity;
      for (let i = lo; i < hi; i++) {
        const v = rtt[i];
        if (v < 0) continue;
        answers[n++] = v;
        if (v > highest) highest = v;
        if (v < lowest) lowest = v;
      }
      const lost = hi - lo - n;
      const top = scaleTop(highest, target.warn);
      Object.assign(target, { lo, hi, top });
      target.canvas.dataset.scale = top;
      const words = [clock(start, true), clock(end, true)];
      const label = n
        ? this.texts.alt.replace(/\{([1-6])\}/g, (_, k) =>
          [...words, lowest, this.median(answers, n, lowest, highest), highest, lost][k - 1])
        : this.texts.none;
      target.canvas.setAttribute('aria-label', label);
    }

    draw(target) {
      const { start, end } = this.span;
      const width = end - start;
      const { lo, hi, top } = target;
      const ctx = target.ctx;
      const dpr = this.dpr;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.clearRect(0, 0, WIDTH, HEIGHT);
      // Lines on whole device pixels stay sharp at any pixel ratio.
      const snap = (v, line) => (Math.round(v * dpr - line * dpr / 2) + line * dpr / 2) / dpr;
      const xOf = (t) => LEFT + (t - start) * COLUMNS / width;
      const yOf = (ms) => BOTTOM - Math.min(ms, top) * PLOT_H / top;
      this.drawAxes(ctx, snap, top, xOf);

      ctx.save();
      ctx.beginPath();
      ctx.rect(LEFT, 0, COLUMNS, HEIGHT);
      ctx.clip();
      if (width <= FINE_SPAN || hi - lo <= COLUMNS / 2) {
        this.drawSamples(ctx, target, lo, hi, xOf, yOf, width);
      } else {
        this.drawColumns(ctx, target, lo, hi, yOf, width);
      }
      if (target.warn > 0 && target.warn <= top) {
        const y = snap(yOf(target.warn), 2);
        ctx.strokeStyle = COLOUR.warn;
        ctx.lineWidth = 2;
        ctx.setLineDash([6, 4]);
        ctx.beginPath();
        ctx.moveTo(LEFT, y);
        ctx.lineTo(LEFT + COLUMNS, y);
        ctx.stroke();
        ctx.setLineDash([]);
      } else if (target.warn > 0) {
        // Far above the span's answers: fitting it in would flatten them, so
        // the threshold is named above the plot instead.
        ctx.fillStyle = COLOUR.warn;
        ctx.font = '11px sans-serif';
        ctx.textAlign = 'right';
        ctx.textBaseline = 'alphabetic';
        ctx.fillText(this.texts.warn_above.replace('{1}', String(target.warn)), LEFT + COLUMNS, TOP - 6);
      }
      ctx.restore();
    }

    // The nearest-rank median of a[0..n), all within lowest..highest: a count
    // per millisecond where the range allows, as it does for nearly any
    // target, is several times faster than a selection over a whole day.
    median(a, n, lowest, highest) {
      const k = Math.ceil(n / 2) - 1;
      const range = highest - lowest + 1;
      if (range > this.counts.length) return select(a, n, k);
      const counts = this.counts;
      counts.fill(0, 0, range);
      for (let i = 0; i < n; i++) counts[a[i] - lowest]++;
      let v = 0;
      for (let seen = counts[0]; seen <= k; seen += counts[++v]);
      return lowest + v;
    }

    drawAxes(ctx, snap, top, xOf) {
      const { start, end } = this.span;
      ctx.fillStyle = COLOUR.plot;
      ctx.fillRect(LEFT, TOP, COLUMNS, PLOT_H);
      ctx.lineWidth = 1;
      // Tops are 1, 2 or 5 times a power of ten: fifths, quarters, fifths.
      const lead = top / Math.pow(10, Math.floor(Math.log10(top) + 1e-9));
      const step = Math.round(lead) === 2 ? top / 4 : top / 5;
      ctx.strokeStyle = COLOUR.grid;
      ctx.beginPath();
      for (let k = 1; k * step < top * 0.999; k++) {
        const y = snap(BOTTOM - k * step * PLOT_H / top, 1);
        ctx.moveTo(LEFT, y);
        ctx.lineTo(LEFT + COLUMNS, y);
      }
      ctx.stroke();
      ctx.strokeStyle = COLOUR.frame;
      ctx.strokeRect(snap(LEFT, 1), snap(TOP, 1), COLUMNS, PLOT_H);

      ctx.font = '11px sans-serif';
      ctx.fillStyle = COLOUR.text;
      ctx.textAlign = 'right';
      ctx.textBaseline = 'alphabetic';
      for (let k = 0; k <= 5 && k * step <= top * 1.001; k++) {
        const v = Math.round(k * step * 1000) / 1000;
        ctx.fillText(String(v), LEFT - 4, BOTTOM - k * step * PLOT_H / top + 4);
      }
      ctx.fillText('ms', LEFT - 4, TOP - 10);

      // Time ticks: the finest step that leaves room for each label.
      const width = end - start;
      const stepMs = TIME_STEPS.find((s) => width / s <= 10) || TIME_STEPS[TIME_STEPS.length - 1];
      const seconds = stepMs < 60000;
      ctx.strokeStyle = COLOUR.tick;
      ctx.textAlign = 'center';
      ctx.beginPath();
      for (let t = Math.ceil(start / stepMs) * stepMs; t <= end; t += stepMs) {
        const x = snap(xOf(t), 1);
        ctx.moveTo(x, BOTTOM + STRIP);
        ctx.lineTo(x, BOTTOM + STRIP + 4);
        // The last label may stand at the right edge: kept whole, as the first is.
        const label = clock(t, seconds);
        const half = ctx.measureText(label).width / 2;
        ctx.fillText(label, clamp(xOf(t), half, WIDTH - half), BOTTOM + STRIP + 16);
      }
      ctx.stroke();
    }

    // Every sample a mark: a dot per answer on a thin line, a lost probe red below.
    drawSamples(ctx, target, lo, hi, xOf, yOf, width) {
      const { times, rtt } = target;
      const from = Math.max(lo - 1, 0);
      const to = Math.min(hi + 1, times.length);
      const spacing = target.gap * COLUMNS / width;
      const r = clamp(spacing / 4, 1.5, 3);
      const gapLimit = target.gap * 2.5;
      ctx.strokeStyle = COLOUR.band;
      ctx.lineWidth = 1;
      ctx.beginPath();
      let last = -Infinity;
      for (let i = from; i < to; i++) {
        if (rtt[i] < 0) {
          last = -Infinity;
          continue;
        }
        if (times[i] - last <= gapLimit) ctx.lineTo(xOf(times[i]), yOf(rtt[i]));
        else ctx.moveTo(xOf(times[i]), yOf(rtt[i]));
        last = times[i];
      }
      ctx.stroke();
      ctx.fillStyle = COLOUR.answer;
      ctx.beginPath();
      for (let i = from; i < to; i++) {
        if (rtt[i] < 0) continue;
        const x = xOf(times[i]);
        const y = yOf(rtt[i]);
        ctx.moveTo(x + r, y);
        ctx.arc(x, y, r, 0, 2 * Math.PI);
      }
      ctx.fill();
      ctx.fillStyle = COLOUR.lost;
      for (let i = from; i < to; i++) {
        if (rtt[i] < 0) ctx.fillRect(xOf(times[i]) - 1.5, BOTTOM, 3, STRIP);
      }
    }

    // A pixel column each: its lowest to highest answer, and a red mark for any loss.
    drawColumns(ctx, target, lo, hi, yOf, width) {
      const { times, rtt } = target;
      const { low, high, lost } = this.columns;
      low.fill(2147483647);
      high.fill(-1);
      lost.fill(0);
      const start = this.span.start;
      for (let i = lo; i < hi; i++) {
        const c = Math.min(Math.floor((times[i] - start) * COLUMNS / width), COLUMNS - 1);
        const v = rtt[i];
        if (v < 0) {
          lost[c]++;
        } else {
          if (v < low[c]) low[c] = v;
          if (v > high[c]) high[c] = v;
        }
      }
      ctx.fillStyle = COLOUR.band;
      ctx.beginPath();
      for (let c = 0; c < COLUMNS; c++) {
        if (high[c] < 0) continue;
        const bottom = Math.max(yOf(low[c]), TOP + 1);
        const peak = Math.min(yOf(high[c]), bottom - 1);
        ctx.rect(LEFT + c, peak, 1, bottom - peak);
      }
      ctx.fill();
      ctx.fillStyle = COLOUR.lost;
      for (let c = 0; c < COLUMNS;) {
        if (!lost[c]) {
          c++;
          continue;
        }
        let run = c;
        while (run < COLUMNS && lost[run]) run++;
        ctx.fillRect(LEFT + c, BOTTOM, run - c, STRIP);
        c = run;
      }
    }
  }

  start().catch(() => {
    // a page that cannot show the detail still shows its day
  });
})();
