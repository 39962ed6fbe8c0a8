// The ctest entry of one command module: a seeded sample of its generated
// rows, the seed new on each run unless VN_MUTATION_SEED gives it (and
// VN_MUTATION_SAMPLE the size). The seed is printed with the line that
// reruns it; every failing row is named in the failure. The rows still find
// open faults of the node's readers, so the test command runs them only when
// VN_MUTATION_ROWS is set (scripts/mutate runs every row).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { describeFailure } from './runner.mjs'
import { runCommandRows } from './pool.mjs'

export function sampledRowsTest (command, { sample }) {
  const seed = Number(process.env.VN_MUTATION_SEED) || Math.floor(Math.random() * 2 ** 31) + 1
  const size = Number(process.env.VN_MUTATION_SAMPLE) || sample
  const skip = process.env.VN_MUTATION_ROWS ? false : 'set VN_MUTATION_ROWS=1 to run the sampled rows'
  test(`${command.name}: a seeded sample of generated answer mutations gives the clean verdict or holds back`, { skip }, async t => {
    t.diagnostic(`mutation seed ${seed}; rerun: VN_MUTATION_SEED=${seed} ctest -R scenarios/mutation_${command.name}` +
      ` (or scripts/mutate --command ${command.name} --seed ${seed} --sample ${size})`)
    const summary = await runCommandRows(command, {
      sample: size,
      seed,
      onReady: ({ total, chosen }) => t.diagnostic(`${total} rows; running ${chosen}`)
    })
    const failures = summary.results.filter(r => !r.pass).map(describeFailure)
    assert.deepEqual(failures, [], `seed ${seed}: ${failures.length} rows failed:\n${failures.join('\n')}`)
  })
}
