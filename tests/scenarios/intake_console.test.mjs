// On a terminal an accepted message is the human line (time, name, verb,
// text, channel marker) and no tagged line is printed; the watchers keep
// the built-in 2-second poll here, and the time from injection to display
// is reported.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { channelMessage, injectRecord } from './lib/chat_records.mjs'
import { CHANNEL, startIntakeWorld } from './lib/intake_world.mjs'

let world
before(async () => {
  world = await startIntakeWorld({ users: ['alice'], pollMs: null, vnsOptions: { console: true, env: { TZ: 'UTC' } } })
})
after(async () => { await world?.stop() })

const pad = n => String(n).padStart(2, '0')
// The console's time prefix of a Unix time (VNS runs in UTC here).
function consoleTime (ts) {
  const d = new Date(ts * 1000)
  return `[${pad(d.getUTCDate())}/${pad(d.getUTCMonth() + 1)}/${d.getUTCFullYear()} ` +
    `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}]`
}

test('a channel message is one human line on a console', async (t) => {
  const samples = []
  for (const text of ['hello console', 'second\r\nline', 'third']) {
    // At a random point of the poll cycle, so the samples show its spread.
    await new Promise(resolve => setTimeout(resolve, Math.random() * 2000))
    const ts = Math.floor(Date.now() / 1000)
    const started = performance.now()
    await injectRecord(world.fake.control, [world.addresses.parlo],
      channelMessage(world.users.alice, { text, ts, location: CHANNEL, paymailDomain: world.paymailDomain }))
    const shown = text.replace(/[\r\n]/g, ' ')
    const { line } = await world.vns.waitFor(l => l.includes(`alice says: ${shown}`), { timeoutMs: 15000 })
    samples.push(performance.now() - started)
    assert.ok(line.endsWith(`${consoleTime(ts)} alice says: ${shown} !-!> ${CHANNEL}`), line)
  }
  t.diagnostic(`injection to display with the 2 s poll: ${samples.map(ms => Math.round(ms)).join(', ')} ms`)
  assert.ok(!world.vns.lines.some(l => l.startsWith('[VN-')), 'a tagged line on the console')
})
