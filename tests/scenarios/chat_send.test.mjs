// The main road end to end: a user types "say hello" at one VNS, the record is
// paid to the channel address and accepted by the fake network, echoed at
// once as the user's own message, and shown by another VNS in that channel;
// a node in another channel never shows it.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { afterPolls, intakeSettings } from './lib/intake_world.mjs'
import { startVns } from './lib/vns.mjs'
import { PEOPLE, startChatWorld } from './lib/chat_world.mjs'

const SEP = '\x1f'

let fake
let saidTxid = null
let world
let nodes
before(async () => {
  world = await startChatWorld(Object.keys(PEOPLE))
  fake = world.fake
  nodes = world.nodes
})
after(async () => { await world?.stop() })

const msgLines = (vns, txid) =>
  vns.lines.filter(l => l.startsWith(`[VN-MSG]${SEP}${txid}${SEP}`)).map(l => l.split(SEP).slice(1))

test('Auto Pay off: the reminder and nothing paid', async () => {
  const { alice } = nodes
  const before = (await fake.control.txs({ address: fake.settings.protocol_addresses.parlo.current })).length
  const mark = alice.mark()
  alice.send('say not yet')
  alice.send('say marker')
  await afterPolls(fake, 1)
  // Other users' join announcements may arrive meanwhile; none of alice's own.
  const own = l => l.startsWith('[VN-MSG]') && (l.endsWith(`${SEP}not yet`) || l.endsWith(`${SEP}marker`))
  assert.ok(!alice.linesSince(mark).some(l => own(l) || l.startsWith('[VN-SPEND]')))
  const after = (await fake.control.txs({ address: fake.settings.protocol_addresses.parlo.current })).length
  assert.equal(after, before)
})

test('say hello: echoed at once, shown by the other node in the channel only', async () => {
  const { alice, bob, carol } = nodes
  alice.send('auto pay on')
  await alice.waitFor(l => l === `[VN-AUTOPAY]${SEP}on`)
  const paidBefore = (await fake.control.txs({ address: fake.settings.protocol_addresses.parlo.current })).length
  const mark = alice.mark()
  const started = Date.now()
  alice.send('say hello')
  const echo = await alice.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}hello`), { timeoutMs: 30000 })
  const txid = echo.fields[0]
  assert.match(txid, /^[0-9a-f]{64}$/)
  saidTxid = txid
  // One payment, reported once: the spend log of VelkoNode counts these lines.
  assert.deepEqual(alice.linesSince(mark).filter(l => l.startsWith('[VN-SPEND]')), [`[VN-SPEND]${SEP}1000`])
  const paidAfter = (await fake.control.txs({ address: fake.settings.protocol_addresses.parlo.current })).length
  assert.equal(paidAfter, paidBefore + 1)
  assert.deepEqual([echo.fields[2], echo.fields[4], echo.fields[5], echo.fields[7]], ['You', 'say', 'alice', 'lobby'])

  const seen = await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${txid}${SEP}`), { timeoutMs: 30000 })
  const delayMs = Date.now() - started
  assert.deepEqual([seen.fields[4], seen.fields[5], seen.fields[7], seen.fields[8]], ['say', 'alice', 'lobby', 'hello'])
  await afterPolls(fake, 3)
  assert.deepEqual(msgLines(carol, txid), [])
  assert.equal(msgLines(alice, txid).length, 1, 'the chain copy of the own message is skipped')
  // The ledger holds only the sealed text.
  assert.ok((await fake.control.tx(txid)), 'the network holds the message')
  assert.deepEqual(await fake.control.txs({ contains: 'hello' }), [])
  process.stdout.write(`# say to other node's [VN-MSG]: ${delayMs} ms\n`)
})

test('a message of 251 bytes is refused and nothing is paid', async () => {
  const { alice } = nodes
  const mark = alice.mark()
  alice.send('say ' + 'x'.repeat(251))
  await alice.waitFor('Message too long')
  assert.ok(!alice.linesSince(mark).some(l => l.startsWith('[VN-SPEND]')))
})

test('a thread reply shows with its root at the other node', async () => {
  const { alice, bob } = nodes
  const root = saidTxid
  assert.ok(root, 'an earlier own message to reply to')
  alice.send(`thread ${root}    a reply `)
  const echo = await alice.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}a reply `), { timeoutMs: 30000 })
  assert.deepEqual([echo.fields[2], echo.fields[3], echo.fields[4]], ['You', root, 'reply'])
  const seen = await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${echo.fields[0]}${SEP}`), { timeoutMs: 30000 })
  assert.deepEqual([seen.fields[3], seen.fields[4], seen.fields[8]], [root, 'reply', 'a reply '])
})

test('a whisper reaches the friend only, as ciphertext on the chain', async () => {
  const { alice, bob, carol } = nodes
  bob.send('friend alice')
  await bob.waitFor("Handle 'alice' has been added as a friend.")
  alice.send('whisper carol not a friend')
  await alice.waitFor('You can only send a direct message to friends. Add @carol in Contacts first.')
  alice.send('friend bob')
  await alice.waitFor("Handle 'bob' has been added as a friend.")
  // Bob never wrote to alice: his key comes from his signed join record.
  alice.send('whisper @bob a quiet word')
  const echo = await alice.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}a quiet word`), { timeoutMs: 30000 })
  assert.deepEqual([echo.fields[2], echo.fields[4], echo.fields[6]], ['You', 'whisper', 'bob'])
  const txid = echo.fields[0]
  const seen = await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${txid}${SEP}`), { timeoutMs: 30000 })
  assert.deepEqual([seen.fields[4], seen.fields[5], seen.fields[8]], ['whisper', 'alice', 'a quiet word'])
  await afterPolls(fake, 3)
  assert.deepEqual(msgLines(carol, txid), [])
  assert.deepEqual(await fake.control.txs({ contains: 'quiet' }), [])
})

test('without a wallet no channel is joined and nothing is sent', async () => {
  const lone = await startVns({ settings: intakeSettings(fake, null) })
  try {
    const mark = lone.mark()
    lone.send('join channel')
    lone.send('say drained')  // the channel-name line: consumed, never run as a command
    await lone.waitFor('Connect Trel first.')
    lone.send('say hi')
    await lone.waitFor('Join a channel first.')
    const seen = lone.linesSince(mark)
    assert.equal(seen.filter(l => l === 'Join a channel first.').length, 1)
    assert.ok(!seen.some(l => l.startsWith('[VN-SPEND]')))
  } finally {
    await lone.stop()
  }
})
