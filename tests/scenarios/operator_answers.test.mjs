// What the operator's service answers about a handle or a key decides whom a
// payment goes to, whose records count and whether an architect's unlock
// opens a channel. Over the fake network, with the operator's answers changed
// one way at a time: an answer about another handle, one that names none, an
// address of another network or with broken check digits, a key's role of
// another kind. Each such answer decides nothing (the payment is refused with
// the lookup's own text, the join answers "Try again"), nothing wrong is kept,
// and the clean answer afterwards decides as it should. The ledger is read
// back each time.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { rmSync } from 'node:fs'
import { injectSigned, injectSignedAt, seedChannelRecords } from './lib/channels.mjs'
import { testUser } from './lib/chat_records.mjs'
import { PEOPLE, walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings, rootWithWallet } from './lib/intake_world.mjs'
import { feeAddress, paidTo } from './lib/mutation/commands/governance.mjs'
import { wrapLockToken } from './lib/ordinals_world.mjs'
import { waitForTrel } from './lib/trel.mjs'
import { startVns } from './lib/vns.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { Utils } = require('@bsv/sdk')

const SEP = '\x1f'
const LONG = { timeoutMs: 40000 }
const DOMAIN = 'fakenet.test'
const TRY_AGAIN = /Try again in a moment\.$/
const LOCKED = 'This channel is locked. You need the required ordinal to enter.'

let fake
let root
let settings
let alice
let admin  // bob's wallet identity key: the channels' records are signed with it
const carolAddress = feeAddress('carol')
const daveAddress = testUser('dave').identity.toPublicKey().toAddress()

// The same key hash under the test network's version byte.
function testNetworkAddress (address) {
  const { data } = Utils.fromBase58Check(address)
  return Utils.toBase58Check(data, [0x6f])
}

// The address with its last character changed: its check digits fail.
function brokenCheck (address) {
  return address.slice(0, -1) + (address.endsWith('z') ? 'y' : 'z')
}

const lockAddress = () => fake.settings.channel_lock_address
const claimBy = (channel, signer, identity) =>
  injectSigned(fake, 'admin', signer, { type: 'admin_claim', channel, handle: signer, join_fee: 0.00001 }, identity)
const lockBy = (channel, signer, identity) =>
  injectSignedAt(fake, lockAddress(), signer, { type: 'channel_lock', channel, handle: signer, token: wrapLockToken(fake, 'no-one-holds_0') }, identity)

// A node of alice's wallet that has not read anything yet: its caches of
// keys, roles and admin claims are empty (her data folder stays).
async function freshAlice () {
  await alice?.stop()
  alice = await startVns({ root, settings })
  alice.send('auto pay on')
  await alice.waitFor(`[VN-AUTOPAY]${SEP}on`)
}

// Sends "join channel" and the name, answers the fee question with yes. Gives
// the line that ended the join and the lines up to it.
async function join (channel) {
  const mark = alice.mark()
  alice.send('join channel')
  alice.send(channel)
  const end = l => l.endsWith(`Joining channel: ${channel}`) || TRY_AGAIN.test(l) ||
    /banned|locked|not paid|cancelled/i.test(l)
  const first = await alice.waitFor(l => l.startsWith('[VN-JOIN-FEE]') || end(l), LONG)
  if (first.line.startsWith('[VN-JOIN-FEE]')) {
    alice.send('yes')
    await alice.waitFor(end, LONG)
  }
  const lines = alice.linesSince(mark)
  return { line: lines.filter(end).at(-1), lines }
}

// What alice's wallet holds on the ledger: a payment from it changes that.
async function aliceHolds () {
  const own = walletKeys(PEOPLE.alice.words).address
  let sats = 0
  for (const tx of await fake.control.txs({ address: own })) {
    for (const o of tx.outputs) if (o.address === own && o.spentBy === null) sats += o.satoshis
  }
  return sats
}

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  admin = walletKeys(PEOPLE.bob.words).identity
  await fake.control.paymail('operator-name', { alias: 'bob', address: feeAddress('bob') })
  await fake.control.paymail('operator-name', { alias: 'carol', address: carolAddress })
  await fake.control.paymail('operator-name', { alias: 'dave', address: daveAddress })
  const keys = walletKeys(PEOPLE.alice.words)
  await fake.control.setPki('alice', keys.identityPub)
  await fake.control.fund(keys.address, 400000, { confirm: true })
  root = rootWithWallet('alice', PEOPLE.alice.words)
  settings = intakeSettings(fake, null)
})

after(async () => {
  await alice?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

test('a payment to a handle goes only to the address an answer about that handle gives', async () => {
  await freshAlice()
  const path = `/operator/api/bsvalias/address/carol@${DOMAIN}`
  const rows = [
    { name: 'another person\'s answer', op: 'body', status: 200, body: JSON.stringify({ address: daveAddress, handle: `dave@${DOMAIN}` }) },
    { name: 'no handle, another address', op: 'all', changes: [{ op: 'delete', member: ['handle'] }, { op: 'set', member: ['address'], value: daveAddress }] },
    { name: 'a handle that is no text', op: 'set', member: ['handle'], value: ['carol'] },
    { name: 'the address on the test network', op: 'set', member: ['address'], value: testNetworkAddress(carolAddress) },
    { name: 'an address whose check digits fail', op: 'set', member: ['address'], value: brokenCheck(carolAddress) }
  ]
  for (const { name, ...change } of rows) {
    await fake.control.mutate({ route: 'operator.address', path, ...change })
    alice.send('trel pay carol 1111')
    const answer = await waitForTrel(alice, ['sent', 'error'], LONG)
    await fake.control.clearMutations()
    assert.deepEqual(answer.fields.slice(0, 2), ['error', `error: could not resolve carol@${DOMAIN}`], name)
    assert.equal(await paidTo(fake, daveAddress), 0, name)
    assert.equal(await paidTo(fake, carolAddress), 0, name)
    assert.equal(await paidTo(fake, testNetworkAddress(carolAddress)), 0, name)
  }
  alice.send('trel pay carol 1111')
  const sent = await waitForTrel(alice, 'sent', LONG)
  assert.equal(sent.fields[2], '1111')
  assert.equal(await paidTo(fake, carolAddress), 1111)
  assert.equal(await paidTo(fake, daveAddress), 0)
})

test('a join fee goes only to the address an answer about the admin gives', async () => {
  await claimBy('toll', 'bob', admin)
  await fake.control.confirm()
  await freshAlice()
  const path = `/operator/api/bsvalias/address/bob@${DOMAIN}`
  await fake.control.mutate({ route: 'operator.address', path, op: 'body', status: 200, body: JSON.stringify({ address: daveAddress, handle: `dave@${DOMAIN}` }) })
  const refused = await join('toll')
  await fake.control.clearMutations()
  assert.equal(refused.line, 'Join fee was not paid. You were not added to the channel.')
  assert.ok(refused.lines.includes('error: no payment address for that paymail'), refused.lines.join('\n'))
  assert.equal(await paidTo(fake, daveAddress), 0)
  assert.equal(await paidTo(fake, feeAddress('bob')), 0)

  const joined = await join('toll')
  assert.equal(joined.line, 'Joining channel: toll')
  assert.equal(await paidTo(fake, feeAddress('bob')), 1000)
  assert.equal(await paidTo(fake, daveAddress), 0)
})

test('a key answer that does not name the asked handle decides nothing and is not kept', async () => {
  const other = testUser('zed').identityPub  // published for zed
  const rows = [
    { name: 'no handle', changes: [{ op: 'delete', member: ['handle'] }] },
    { name: 'another handle', changes: [{ op: 'set', member: ['handle'], value: `zed@${DOMAIN}` }] },
    { name: 'a handle that is no text', changes: [{ op: 'set', member: ['handle'], value: 7 }] },
    { name: 'the handle at another domain', changes: [{ op: 'set', member: ['handle'], value: 'keeper@elsewhere.test' }] }
  ]
  for (const [i, row] of rows.entries()) {
    // A keeper claims two channels and locks both to an item no one holds.
    const keeper = `keeper${i}`
    const identity = testUser(keeper).identity
    const channels = [`kept${i}`, `kept${i}b`]
    for (const channel of channels) await claimBy(channel, keeper, identity)
    await fake.control.confirm()  // a lock counts from a block after the claim
    for (const channel of channels) await lockBy(channel, keeper, identity)
    await fake.control.confirm()
    await freshAlice()
    const held = await aliceHolds()
    // The answer gives zed's key for the keeper's.
    await fake.control.mutate({
      route: 'operator.pki',
      path: `/operator/api/bsvalias/id/${keeper}@${DOMAIN}`,
      op: 'all',
      changes: [...row.changes, { op: 'set', member: ['pubkey'], value: other }]
    })
    const odd = await join(`kept${i}`)
    await fake.control.clearMutations()
    assert.match(odd.line ?? odd.lines.join('\n'), TRY_AGAIN, row.name)
    // The keeper's own key, read now, makes both locks count.
    const second = await join(`kept${i}b`)
    assert.equal(second.line, LOCKED, row.name)
    const first = await join(`kept${i}`)
    assert.equal(first.line, LOCKED, row.name)
    assert.equal(await aliceHolds(), held, `${row.name}: nothing paid`)
  }
})

test('an architect\'s unlock waits while the key\'s role does not read, and opens the channel once it does', async () => {
  const architect = testUser('root')
  await fake.control.paymail('role', { pubkey: architect.identityPub, role: 'architect' })
  const path = `/operator/api/paymail/quota/${architect.identityPub.toLowerCase()}`
  const rows = [
    { name: 'a role that is a number', op: 'set', member: ['role'], value: 5 },
    { name: 'a role that is a list', op: 'set', member: ['role'], value: ['architect'] },
    { name: 'an answer that is a list', op: 'body', status: 200, body: '[]' }
  ]
  for (const [i, { name, ...change }] of rows.entries()) {
    const channel = `vault${i}`
    await claimBy(channel, 'bob', admin)
    await fake.control.confirm()
    await lockBy(channel, 'bob', admin)
    await fake.control.confirm()
    await injectSignedAt(fake, lockAddress(), 'root', { type: 'channel_unlock', channel, handle: 'root' }, architect.identity)
    await fake.control.confirm()
    await freshAlice()
    const before = await paidTo(fake, feeAddress('bob'))
    await fake.control.mutate({ route: 'operator.quota', path, ...change })
    const odd = await join(channel)
    await fake.control.clearMutations()
    assert.equal(odd.line, 'Could not check the channel lock. Try again in a moment.', name)
    assert.equal(await paidTo(fake, feeAddress('bob')), before, name)

    const open = await join(channel)
    assert.equal(open.line, `Joining channel: ${channel}`, name)
    assert.equal(await paidTo(fake, feeAddress('bob')), before + 1000, name)
  }
})
