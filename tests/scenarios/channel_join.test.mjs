// Joining channels with the real command against the fake network: the free
// join with its presence record and "users present" at another node, the
// name rules, a join fee asked and paid to the admin (or declined), and a
// banned handle kept out.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { injectSigned, joinChannel, ownArrival, roleAddress } from './lib/channels.mjs'
import { startChatWorld, startWalletNode } from './lib/chat_world.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { PrivateKey } = require('@bsv/sdk')

const SEP = '\x1f'
let fake
let world
let nodes
before(async () => {
  world = await startChatWorld(['alice', 'bob', 'carol'], startWalletNode)
  fake = world.fake
  nodes = world.nodes
})
after(async () => { await world?.stop() })

const spends = (vns, mark) => vns.linesSince(mark).filter(l => l.startsWith('[VN-SPEND]'))

// The records of one type paid to an address, as parsed JSON.
async function recordsAt (address, type) {
  const out = []
  for (const tx of await fake.control.txs({ address })) {
    for (const o of tx.outputs) {
      if (!o.opReturn) continue
      try {
        const record = JSON.parse(o.opReturn.join(''))
        if (record.type === type) out.push({ record, tx })
      } catch {}
    }
  }
  return out
}

// Sends "users present" and gives the (handle, time) entries of the block.
async function usersPresent (vns) {
  vns.send('users present')
  await vns.waitFor('[VN-PRESENT-BEGIN]')
  const start = vns.cursor
  await vns.waitFor('[VN-PRESENT-END]')
  return vns.lines.slice(start, vns.cursor - 1)
    .filter(l => l.startsWith(`[VN-PRESENT]${SEP}`))
    .map(l => l.split(SEP).slice(1))
}

test('a free channel: the join record goes on the chain and the other node lists the joiner', async () => {
  const { alice, bob } = nodes
  const joinAddress = roleAddress(fake, 'join')
  const mark = alice.mark()
  await joinChannel(alice, 'lobby', { lookup: true })
  await alice.waitFor(l => l.startsWith('[VN-PROFILE]') && l.split(SEP)[2] === 'lobby')
  // The join itself is free: one presence post and then the arrival message.
  await alice.waitFor(ownArrival, { timeoutMs: 30000 })
  assert.ok(!alice.linesSince(mark).some(l => l.startsWith('Departed')), 'nothing to depart from')
  assert.deepEqual(spends(alice, mark), [`[VN-SPEND]${SEP}1000`, `[VN-SPEND]${SEP}1000`])
  const joins = (await recordsAt(joinAddress, 'channel_join')).filter(j => j.record.handle === 'alice')
  assert.equal(joins.length, 1)
  assert.equal(joins[0].record.channel, 'lobby')
  assert.ok(joins[0].record.enc_pub, 'the join record publishes the encryption key')
  assert.ok(joins[0].tx.outputs.some(o => o.address === joinAddress && o.satoshis === 1000))

  await joinChannel(bob, 'lobby', { lookup: true })
  const present = await usersPresent(bob)
  assert.deepEqual(present.map(([handle]) => handle).sort(), ['alice', 'bob'])
  assert.ok(present.every(([, t]) => Math.abs(Number(t) - Date.now() / 1000) < 600))
})

test('the name rules refuse before anything is read from the chain', async () => {
  const { bob } = nodes
  const cases = [
    ['LOBBY', 'You are already in this channel.'],
    ['a'.repeat(21), 'Channel name must be 20 characters or fewer.'],
    ['é'.repeat(11), 'Channel name must be 20 characters or fewer.'],  // 22 bytes
    ['Channel Ban', 'You cannot join channel ban. That name is the parking channel after a ban.'],
    ['  (no channel)  ', 'You cannot join channel ban. That name is the parking channel after a ban.'],
    ['   ', 'Channel name cannot be empty.']
  ]
  for (const [name, text] of cases) {
    const mark = bob.mark()
    bob.send('join channel')
    bob.send(name)
    await bob.waitFor(text)
    const seen = bob.linesSince(mark)
    assert.ok(!seen.some(l => l.startsWith('Checking channel')), `no chain check for ${JSON.stringify(name)}`)
    assert.deepEqual(spends(bob, mark), [])
  }
  // A name of exactly 20 bytes is a channel name.
  await joinChannel(bob, 'b'.repeat(20))
  await joinChannel(bob, 'lobby')
})

test('a channel with a join fee: the question, a refusal pays nothing, "Y" pays the admin', async () => {
  const { carol } = nodes
  // The admin's handle is an address, so the fee goes to it without a name lookup.
  const admin = PrivateKey.fromRandom().toAddress()
  await injectSigned(fake, 'admin', admin, { type: 'admin_claim', channel: 'paid', handle: admin, join_fee: 0.0002 })
  await fake.control.confirm()

  carol.send('auto pay on')
  await carol.waitFor(`[VN-AUTOPAY]${SEP}on`)
  let mark = carol.mark()
  // Anything but exactly "yes" or "y" (any case) declines.
  for (const answer of ['no', ' yes', 'y ']) {
    carol.send('join channel')
    carol.send('paid')
    const asked = await carol.waitFor('[VN-JOIN-FEE]', { timeoutMs: 30000 })
    assert.deepEqual(asked.fields, ['paid', '0.00020000', admin])
    carol.send(answer)
    await carol.waitFor('Join cancelled.')
  }
  assert.deepEqual(spends(carol, mark), [])

  mark = carol.mark()
  carol.send('join channel')
  carol.send('paid')
  await carol.waitFor('[VN-JOIN-FEE]', { timeoutMs: 30000 })
  carol.send('Y')
  await carol.waitFor('Joining channel: paid', { timeoutMs: 30000 })
  await carol.waitFor(ownArrival, { timeoutMs: 30000 })
  // The fee, then the arrival message (lookup is off: no presence post).
  assert.deepEqual(spends(carol, mark), [`[VN-SPEND]${SEP}20000`, `[VN-SPEND]${SEP}1000`])
  const paid = (await fake.control.txs({ address: admin })).flatMap(tx => tx.outputs).filter(o => o.address === admin)
  assert.deepEqual(paid.map(o => o.satoshis), [20000])
})

test('a banned handle is refused with the ban text and stays where it was', async () => {
  const { carol } = nodes
  await injectSigned(fake, 'admin', 'zoe', { type: 'admin_claim', channel: 'closed', handle: 'zoe' })
  await fake.control.confirm()
  await injectSigned(fake, 'ban', 'zoe', { type: 'banned', channel: 'closed', handle: 'carol' })
  await fake.control.confirm()
  const mark = carol.mark()
  carol.send('join channel')
  carol.send('closed')
  await carol.waitFor('You have been banned from that channel.', { timeoutMs: 30000 })
  assert.ok(!carol.linesSince(mark).some(l => l.startsWith('Joining channel')))
  assert.deepEqual(spends(carol, mark), [])
  carol.send('users present')  // lookup is off at carol: answered without a scan
  await carol.waitFor('[VN-PRESENT-OFF]')
})
