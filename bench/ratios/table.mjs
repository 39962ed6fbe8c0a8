// Prints the ratio table of scripts/bench from the "<name> <value>" lines the
// rounds wrote: the median of each figure and of its anchor, the ratio (for
// the paired figures the median of the neighbouring slices' ratios) and the
// target.
// Usage: node table.mjs <results file> <load note>
import { readFileSync } from 'node:fs'

const values = {}
for (const line of readFileSync(process.argv[2], 'utf8').split('\n')) {
  const [name, value] = line.trim().split(/\s+/)
  if (name && value !== undefined && !Number.isNaN(Number(value))) (values[name] ??= []).push(Number(value))
}
const medianOf = (list) => {
  const sorted = [...list].sort((a, b) => a - b)
  if (sorted.length === 0) return NaN
  const mid = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}
const median = (name) => medianOf(values[name] ?? [])
// The median of figure[i] / anchor[i]: the paired figures print one value per
// slice, each right after or before its anchor's, so index i of both lists
// was measured back to back at the same speed of the host.
const pairedRatio = (figure, anchor, ratio = (f, a) => f / a) => {
  const a = values[figure] ?? []
  const b = values[anchor] ?? []
  return a.length === b.length ? medianOf(a.map((v, i) => ratio(v, b[i]))) : NaN
}
const fmt = (n, digits = 0) => Number.isFinite(n) ? n.toLocaleString('en-US', { maximumFractionDigits: digits, minimumFractionDigits: digits }) : 'n/a'

// Ratios near 1 get a third decimal: rounded to two, 0.957 would read as
// the 0.96 it falls short of.
const ratioText = (r) => Number.isFinite(r) ? `${r.toFixed(r < 2 ? 3 : 2)}×` : 'n/a'

const rows = []
const row = (figure, now, anchor, ratio, target, met) =>
  rows.push([figure, now, anchor, ratioText(ratio), target, met ? 'met' : 'NOT MET'])

const record = median('record'); const verify = median('verify')
const recordRatio = pairedRatio('record', 'verify')
row('signed-record check (verify_signed_record, key known)', `${fmt(record)}/s`,
  `raw libsecp256k1 verify ${fmt(verify)}/s`, recordRatio, '≥ 0.96×', recordRatio >= 0.96)

const sign20 = median('sign20'); const sign = median('sign')
const sign20Ratio = pairedRatio('sign20', 'sign')
row('input signatures in a 20-input payment', `${fmt(sign20)}/s`,
  `raw libsecp256k1 sign ${fmt(sign)}/s`, sign20Ratio, '≥ 0.85×', sign20Ratio >= 0.85)

// Microseconds per input against microseconds per raw signature (1e6 / sign).
const rawUs = 1e6 / sign
const scale = [10, 100, 1000].map((n) => median(`scale${n}`))
const scaleRatio = pairedRatio('scale1000', 'sign', (us, perSecond) => us / (1e6 / perSecond))
row('per-input signing time, 10 / 100 / 1,000 inputs', scale.map((v) => `${fmt(v, 1)} µs`).join(' / '),
  `raw sign ${fmt(rawUs, 1)} µs`, scaleRatio, '≤ 1.2× raw at 1,000', scaleRatio <= 1.2)

const txdocSets = [
  ['txdoc', 'transaction answer (raw hex or Base64) → OP_RETURN payload, as the live feed reads it, 10k txs'],
  ['txdoc_b64', 'the same, 10k mostly-Base64 answers with Base64 record bodies'],
  ['txdoc_many', 'the same, 1k txs of 50 to 500 outputs']
]
// Each set read twice against the same anchor: as the live feed reads an
// answer (the payload only) and as the message intake reads a fetched one
// (the raw transaction checked for readable OP_RETURN data, the answer
// cached, then the payload read from the transaction's bytes).
for (const [name, figure] of txdocSets) {
  const sdk = median(`sdk_${name}`)
  const intakeName = name.replace('txdoc', 'intake')
  const intakeFigure = name === 'txdoc'
    ? 'the same answers as the message intake reads them (check, cache, payload)'
    : `${figure}, as the message intake reads them`
  for (const [own, text] of [[name, figure], [intakeName, intakeFigure]]) {
    const value = median(own)
    row(text, `${fmt(value)}/s`, `@bsv/sdk ${fmt(sdk)}/s`, value / sdk, '≥ 15×', value / sdk >= 15)
  }
}

const sweep = [20, 2000].map((n) => median(`sweep${n}`))
const sweepRatio = pairedRatio('sweep2000', 'sweep20')
row('sweep signing, per input at 20 / 2,000 inputs', sweep.map((v) => `${fmt(v, 1)} µs`).join(' / '),
  `per input at 20: ${fmt(sweep[0], 1)} µs`, sweepRatio, '≤ 1.2× at 2,000', sweepRatio <= 1.2)

const startup = median('startup'); const trip = median('roundtrip')
row('VNS exec → first "[VN-LOAD]", indexer answering in 500 ms', `${fmt(startup)} ms`,
  `one round trip ${fmt(trip)} ms`, startup / trip, '≤ 1.2×', startup / trip <= 1.2)

// The GUI's figures stand against fixed budgets, not against an anchor.
const shown = median('gui_shown')
row('VelkoNode exec → main window shown', `${fmt(shown)} ms`, 'budget 1,000 ms', shown / 1000,
  '≤ 1,000 ms', shown <= 1000)
const idle = median('gui_idle_cpu')
row('VelkoNode + VNS + web engine, idle CPU over 10 s after start-up', `${fmt(idle, 1)} % of a core`,
  'budget 5 % of a core', idle / 5, '≤ 5 %', idle <= 5)
const pss = median('gui_pss')
row('VelkoNode + VNS + web engine, PSS with the chat shown', `${fmt(pss)} MB`, 'budget 250 MB',
  pss / 250, '≤ 250 MB', pss <= 250)

const header = ['figure', 'now', 'anchor (same run, same inputs)', 'ratio', 'target', 'met']
console.log(`| ${header.join(' | ')} |`)
console.log(`|${header.map(() => '---').join('|')}|`)
for (const r of rows) console.log(`| ${r.join(' | ')} |`)
const rounds = values.startup?.length ?? 0
const slices = values.record?.length ?? 0
console.log(`\nMedians of ${rounds} interleaved rounds; the first four ratios are medians of ${slices} ` +
  `neighbouring slice pairs; ${process.argv[3] ?? ''}`)
