// "thread_recall" and "dm_recall" on a small scripted history written by other
// users' nodes into the fake network before bob's VNS starts: a thread with
// replies (one from a blocked user), another channel's message, whispers
// between alice and bob, and "admin_assign" notices from a stranger: one the
// admin records confirm (she handed her channel to bob) and one they do not.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { channelMessage, directMessage, injectRecord, testUser, walletEncryptionPub } from './lib/chat_records.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings, rootWithWallet, WALLET_WORDS, OWN_HANDLE } from './lib/intake_world.mjs'
import { injectSigned, seedChannelRecords, startVnsInChannel } from './lib/channels.mjs'

const SEP = '\x1f'
const CHANNEL = 'lobby'

// The one way these tests put a node into a channel.
const startInChannel = (fake, root, channel = CHANNEL) => startVnsInChannel(fake, root, channel)

let fake, root, bob
const history = {}
const T0 = Math.floor(Date.now() / 1000) - 7200  // older than the intake shows live

const msgFields = (from) => bob.lines.slice(from).filter(l => l.startsWith('[VN-MSG]')).map(l => l.split(SEP).slice(1))

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  const users = Object.fromEntries(['alice', 'carol', 'dave', 'erin'].map(h => [h, testUser(h)]))
  for (const user of Object.values(users)) await fake.control.setPki(user.handle, user.identityPub)
  const domain = fake.settings.operator.paymail_domain
  const parlo = [fake.settings.protocol_addresses.parlo.current]
  const dm = [fake.settings.protocol_addresses.dm.current]
  const say = (user, text, ts, extra = {}) =>
    injectRecord(fake.control, parlo, channelMessage(users[user], { text, location: CHANNEL, ts, paymailDomain: domain, ...extra }))
  const bobEncPub = walletEncryptionPub(WALLET_WORDS)
  const whisper = (user, text, ts, notice, location) =>
    injectRecord(fake.control, dm, directMessage(users[user], { to: OWN_HANDLE, toEncPub: bobEncPub, text, ts, notice, location, paymailDomain: domain }))

  history.root = await say('alice', 'thread start', T0)
  history.reply1 = await say('carol', 'first reply', T0 + 10, { root: history.root })
  history.blocked = await say('dave', 'blocked reply', T0 + 20, { root: history.root })
  history.reply2 = await say('carol', 'second reply', T0 + 30, { root: history.root })
  history.plain = await say('carol', 'not in the thread', T0 + 40)
  history.elsewhere = await injectRecord(fake.control, parlo,
    channelMessage(users.carol, { text: 'another channel', location: 'dev', ts: T0 + 50, paymailDomain: domain }))
  history.w1 = await whisper('alice', 'hi bob', T0 + 60)
  history.w2 = await whisper('alice', 'still there?', T0 + 70)
  history.notice = await whisper('erin', 'you are admin now', T0 + 80, 'admin_assign')
  // erin claims her channel, then hands it to bob and tells him so.
  await injectSigned(fake, 'admin', 'erin', { type: 'admin_claim', channel: 'erin-home', handle: 'erin', join_fee: 0.00001 })
  await fake.control.confirm()
  await injectSigned(fake, 'admin', 'erin', { type: 'admin_claim', channel: 'erin-home', handle: OWN_HANDLE, join_fee: 0.00001 })
  history.handedOver = await whisper('erin', 'You have been made admin of erin-home by @erin.', T0 + 90, 'admin_assign', 'erin-home')
  history.unconfirmed = await whisper('erin', 'You have been made admin of lobby by @erin.', T0 + 95, 'admin_assign', 'lobby')
  await fake.control.confirm()

  root = rootWithWallet()
  bob = await startInChannel(fake, root)
})
after(async () => {
  await bob?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

test('thread_recall lists the root and its replies in order, blocked replies left out', async () => {
  bob.send('block dave')
  await bob.waitFor("Handle 'dave' has been blocked.")
  const mark = bob.mark()
  bob.send(`thread_recall ${history.root.toUpperCase()} 100`)
  await bob.waitFor('[VN] Recalling thread...', { timeoutMs: 30000 })
  await bob.waitFor('[VN] Loaded 3 message(s).', { timeoutMs: 60000 })
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${history.reply2}${SEP}`))
  const shown = msgFields(mark)
  assert.deepEqual(shown.map(f => f[0]), [history.root, history.reply1, history.reply2])
  assert.deepEqual(shown.map(f => f[4]), ['say', 'reply', 'reply'])
  assert.deepEqual(shown.map(f => f[8]), ['thread start', 'first reply', 'second reply'])
  assert.deepEqual(shown.slice(1).map(f => f[3]), [history.root, history.root])
})

test('a blocked author\'s root is shown as "[blocked]"', async () => {
  bob.send('block alice')
  await bob.waitFor("Handle 'alice' has been blocked.")
  const mark = bob.mark()
  bob.send(`thread_recall ${history.root}`)
  await bob.waitFor('[VN] Loaded 3 message(s).', { timeoutMs: 60000 })
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${history.reply2}${SEP}`))
  assert.deepEqual(msgFields(mark).map(f => f[8]), ['[blocked]', 'first reply', 'second reply'])
  bob.send('unblock alice')
  await bob.waitFor("Handle 'alice' has been unblocked.")
})

test('recall shows only this channel\'s messages, without blocked senders', async () => {
  const mark = bob.mark()
  bob.send('recall all')
  await bob.waitFor('[VN] Loaded 4 message(s).', { timeoutMs: 60000 })
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${history.plain}${SEP}`))
  assert.deepEqual(msgFields(mark).map(f => f[0]), [history.root, history.reply1, history.reply2, history.plain])
})

test('dm_recall: with a stranger only the admin notice the records confirm; a friend\'s whispers in order', async () => {
  let mark = bob.mark()
  bob.send('dm_recall erin')
  await bob.waitFor('[VN] Loaded 1 message(s).', { timeoutMs: 60000 })
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${history.handedOver}${SEP}`))
  assert.deepEqual(msgFields(mark).map(f => [f[0], f[8]]),
    [[history.handedOver, 'You have been made admin of erin-home by @erin.']])

  bob.send('dm_recall @alice')
  await bob.waitFor('[VN] No stored direct messages found with @alice.', { timeoutMs: 60000 })

  bob.send('friend alice')
  await bob.waitFor("Handle 'alice' has been added as a friend.")
  mark = bob.mark()
  bob.send('dm_recall alice all')
  await bob.waitFor('[VN] Recalling direct messages with @alice...')
  await bob.waitFor('[VN] Loaded 2 message(s).', { timeoutMs: 60000 })
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${history.w2}${SEP}`))
  const shown = msgFields(mark)
  assert.deepEqual(shown.map(f => [f[0], f[4], f[5], f[6], f[8]]), [
    [history.w1, 'whisper', 'alice', 'bob', 'hi bob'],
    [history.w2, 'whisper', 'alice', 'bob', 'still there?']
  ])
  assert.ok(!bob.lines.some(l => l.includes('you are admin now')))
})
