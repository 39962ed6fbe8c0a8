// The start-up figure of the ratio benchmark: VNS started against the fake
// network with every WhatsOnChain unspent read answered 500 ms late, timed
// from exec to its first "[VN-LOAD]" line; the anchor is one such read made
// directly. Prints "startup <ms>" and "roundtrip <ms>" for each round. The
// node runs in one data folder a first run prepared, as a user's does: a
// fresh folder would add the local paymail host's one-time key generation.
// Usage: VNS_BIN=<VNS> node startup.mjs [rounds]
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { startFakenet } from '../../tests/scenarios/lib/fakenet.mjs'
import { VnsProcess } from '../../tests/scenarios/lib/vns.mjs'

const rounds = Number(process.argv[2] ?? 5)
const delayMs = 500
const fake = await startFakenet()
const root = mkdtempSync(path.join(tmpdir(), 'vn-bench-startup-'))

async function firstLoadLine () {
  const start = performance.now()
  const vns = new VnsProcess({ settings: fake.settings, root })
  await vns.waitFor((line) => line.startsWith('[VN-LOAD]'), { timeoutMs: 20000 })
  const ms = performance.now() - start
  vns.kill()
  await vns.exited
  return ms
}

try {
  await firstLoadLine()
  await fake.control.failNext('woc.unspent', { delayMs }, 1000000)
  const address = fake.settings.protocol_addresses.parlo.current
  const url = `${fake.settings.whatsonchain.api_base}/address/${address}/unspent`
  for (let round = 0; round < rounds; round++) {
    let start = performance.now()
    const answer = await fetch(url)
    await answer.text()
    console.log(`roundtrip ${(performance.now() - start).toFixed(1)}`)

    console.log(`startup ${(await firstLoadLine()).toFixed(1)}`)
  }
} finally {
  await fake.stop()
  rmSync(root, { recursive: true, force: true })
}
