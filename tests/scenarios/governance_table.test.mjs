// The governance table (lib/governance_table.mjs says how its rows are
// made): a seeded sample of record kind × failure × question × indexer mode,
// each asked under the failure and again once it is lifted. The seed is new
// on each run and printed with the line that reruns it; scripts/governance-table
// runs every row.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { describeRow, runTable, sampleRows, tableRows } from './lib/governance_table.mjs'

const seed = Number(process.env.VN_GOVERNANCE_SEED) || Math.floor(Math.random() * 2 ** 31) + 1
const size = Number(process.env.VN_GOVERNANCE_SAMPLE) || 4

test('governed joins under failed and odd record answers give the clean verdict or hold back, and the clean one once lifted', async t => {
  t.diagnostic(`governance table seed ${seed}; rerun: VN_GOVERNANCE_SEED=${seed} ctest -R scenarios/governance_table` +
    ` (or scripts/governance-table --seed ${seed} --sample ${size})`)
  const rows = sampleRows(tableRows(), size, seed)
  t.diagnostic(`${tableRows().length} rows; running ${rows.map(r => r.id).join('; ')}`)
  const results = await runTable(rows, { seed })
  const failures = results.filter(r => !r.pass).map(describeRow)
  assert.deepEqual(failures, [], `seed ${seed}: ${failures.length} rows failed:\n${failures.join('\n')}`)
})
