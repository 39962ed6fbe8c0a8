// Runs rows of the governance table: node scenarios/lib/governance_table_cli.mjs
// [--seed n] [--sample n] [--match regexp] [--jobs n] [--list]. Without
// --sample every row runs; the seed also picks the generated mutations.
// Prints each row and exits non-zero when one fails.
import { parseArgs } from 'node:util'
import { describeRow, runTable, sampleRows, tableRows } from './governance_table.mjs'

const { values } = parseArgs({
  options: {
    seed: { type: 'string', default: '1' },
    sample: { type: 'string' },
    match: { type: 'string' },
    jobs: { type: 'string', default: '1' },
    list: { type: 'boolean', default: false }
  }
})
const seed = Number(values.seed)
let rows = tableRows()
if (values.match) rows = rows.filter(r => new RegExp(values.match).test(r.id))
if (values.sample) rows = sampleRows(rows, Number(values.sample), seed)
console.log(`governance table: ${rows.length} rows, seed ${seed}`)
if (values.list) {
  for (const r of rows) console.log(r.id)
  process.exit(0)
}
const started = Date.now()
const results = await runTable(rows, { jobs: Number(values.jobs), seed, onResult: r => console.log(describeRow(r)) })
const failed = results.filter(r => !r.pass)
console.log(`${results.length} rows, ${failed.length} failed, ${((Date.now() - started) / 1000).toFixed(0)} s`)
for (const r of failed) console.log(describeRow(r))
process.exit(failed.length > 0 ? 1 : 0)
