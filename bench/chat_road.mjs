// Measures the main road of a chat message against the fake network: the time
// from "say" at one VNS to the "[VN-MSG]" at another in the same channel with
// the built-in poll interval, and the requests the fake counted while one
// message went round (both nodes together, by route). With --junglebus both
// nodes run in JungleBus mode and the other node's copy comes from the live
// stream; the summary gives the median.
// Run: VNS_BIN=build/<dir>/bin/VNS node bench/chat_road.mjs [messages] [--junglebus]
import { rmSync } from 'node:fs'
import { startFakenet } from '../tests/scenarios/lib/fakenet.mjs'
import { startChatNode } from '../tests/scenarios/lib/chat_world.mjs'
import { switchToJungleBus } from '../tests/scenarios/lib/live_stream.mjs'

const SEP = '\x1f'
const args = process.argv.slice(2)
const junglebus = args.includes('--junglebus')
const messages = Number(args.find(a => !a.startsWith('--')) ?? 5)
const fake = await startFakenet()
const started = []
try {
  for (const handle of ['alice', 'bob']) started.push(await startChatNode(fake, handle, 1000000))
  const [alice, bob] = started.map(s => s.vns)
  if (junglebus) {
    await switchToJungleBus(alice, fake, 3)
    await switchToJungleBus(bob, fake, 6)
  }
  const seen = []
  alice.send('auto pay on')
  await alice.waitFor(`[VN-AUTOPAY]${SEP}on`)
  for (let i = 0; i < messages; i++) {
    const before = await fake.control.counts()
    const t0 = Date.now()
    alice.send(`say bench ${i}`)
    const echo = await alice.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}bench ${i}`), { timeoutMs: 60000 })
    const echoMs = Date.now() - t0
    await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${echo.fields[0]}${SEP}`), { timeoutMs: 60000 })
    const seenMs = Date.now() - t0
    seen.push(seenMs)
    const after = await fake.control.counts()
    const delta = Object.entries(after)
      .map(([route, n]) => [route, n - (before[route] ?? 0)])
      .filter(([, n]) => n > 0)
    const total = delta.reduce((sum, [, n]) => sum + n, 0)
    console.log(`message ${i}: echo ${echoMs} ms, other node ${seenMs} ms, ${total} requests: ` +
      delta.map(([r, n]) => `${r}=${n}`).join(' '))
  }
  seen.sort((a, b) => a - b)
  const middle = Math.floor(seen.length / 2)
  const median = seen.length % 2 ? seen[middle] : (seen[middle - 1] + seen[middle]) / 2
  console.log(`${junglebus ? 'JungleBus stream' : 'polling'}: median ${median} ms from "say" to the other node's [VN-MSG] over ${seen.length} messages`)
} finally {
  for (const { vns, root } of started) {
    await vns.stop()
    rmSync(root, { recursive: true, force: true })
  }
  await fake.stop()
}
