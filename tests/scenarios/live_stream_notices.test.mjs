// The live stream's words on a console: when no stream has connected eight
// seconds after the switch to JungleBus, a notice says that live messages
// still come through polling; the first connection of the channel-message
// stream says so once, and a reconnection says nothing.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startFakenet } from './lib/fakenet.mjs'
import { startVns } from './lib/vns.mjs'
import { waitForStreams } from './lib/live_stream.mjs'

const NOT_YET = '[VN] JungleBus stream not connected yet; live still arrives via WhatsOnChain poll.'
const CONNECTED = '[VN] JungleBus live stream connected.'
const LONG = { timeoutMs: 40000 }

let fake
let vns
before(async () => {
  fake = await startFakenet()
  vns = await startVns({ settings: fake.settings, console: true })
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
})

// A console line may carry the prompt in front of it.
const says = text => l => l.endsWith(text)
const count = text => vns.lines.filter(says(text)).length

test('no stream within eight seconds gives the notice; the first connection is announced once', async () => {
  // Every websocket upgrade is refused until the fault is lifted.
  await fake.control.failNext('junglebus.feed', 503, 100000)
  vns.send('indexer junglebus')
  await vns.waitFor(says(NOT_YET), LONG)
  assert.equal(count(CONNECTED), 0)

  await fake.control.reset('requests')
  await vns.waitFor(says(CONNECTED), LONG)
  await waitForStreams(fake, n => n === 3, LONG.timeoutMs)
  assert.equal(count(NOT_YET), 1)

  // A dropped stream reconnects without a second announcement.
  await fake.control.dropFeed()
  await waitForStreams(fake, n => n < 3, LONG.timeoutMs)
  await waitForStreams(fake, n => n === 3, LONG.timeoutMs)
  vns.send('?profile')
  await vns.waitFor(says('Auto payments disabled.'))
  assert.equal(count(CONNECTED), 1)
})
