// Ordinals-index answers with members of unexpected kinds never decide
// wrongly what the user owns: an inscription whose "satoshis" the index
// writes as a text is still kept out of payments, and an ordinal-locked
// channel whose required item sits behind an entry the node cannot read is
// answered "try again", never "locked", while an item the wallet knows stays
// held and is not written into the snapshot as gone.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createCipheriv, createHash, randomBytes } from 'node:crypto'
import { readdirSync, readFileSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { inscriptionScript } from '../fakenet/services/ordinals.mjs'
import { injectSigned, injectSignedAt, seedChannelRecords } from './lib/channels.mjs'
import { PEOPLE, startWalletNode, walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { dataFolder, waitForTrel } from './lib/trel.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { HD, LockingScript, Mnemonic, P2PKH, PrivateKey, Transaction } = require('@bsv/sdk')

const SEP = '\x1f'
const LONG = { timeoutMs: 60000 }
const COIN_SATS = 1000
const PLAIN_COINS = 30
const RICH_INSCRIPTION_SATS = 5000
const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const LOCKED = 'This channel is locked. You need the required ordinal to enter.'
const UNDECIDED = 'Could not check the ordinal lock. Try again in a moment.'
// Every index request of a test meets the odd answer, however many it makes.
const ALWAYS = 100000

let fake
const nodes = {}
const roots = []

// One transaction to `address` from a fresh funded key: the inscriptions
// ({type, body, sats}) first, then `plain` plain coins of COIN_SATS; mined.
async function injectOutputs (address, inscriptions, plain = 0) {
  const key = PrivateKey.fromRandom()
  const total = inscriptions.reduce((sum, i) => sum + i.sats, 0) + plain * COIN_SATS
  const coin = await fake.control.fund(key.toAddress(), total + 20000)
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(key)
  })
  for (const { type, body, sats } of inscriptions) {
    const script = inscriptionScript(address, type, body)
    tx.addOutput({ satoshis: sats, lockingScript: LockingScript.fromBinary(Array.from(script)) })
  }
  for (let i = 0; i < plain; i++) tx.addOutput({ satoshis: COIN_SATS, lockingScript: new P2PKH().lock(address) })
  tx.addOutput({ satoshis: 10000, lockingScript: new P2PKH().lock(key.toAddress()) })
  await tx.sign()
  const { txid } = await fake.control.inject(tx.toHex())
  await fake.control.confirm()
  return txid
}

// The index's own entries of the address's unspent list, as it serves them.
async function indexEntries (address) {
  const res = await fetch(`${fake.settings.ordinals.api_base}/txos/address/${address}/unspent?limit=1000`)
  assert.equal(res.status, 200)
  return res.json()
}

// From now on the index answers the address's txo list with `entries`.
async function serveTxoList (address, entries) {
  await fake.control.failNext(`/ordinals/api/txos/address/${address}/unspent`,
    { status: 200, body: JSON.stringify(entries) }, ALWAYS)
}

async function outputSpender (id) {
  const [txid, vout] = id.split('_')
  return (await fake.control.tx(txid)).outputs.find(o => o.vout === Number(vout)).spentBy
}

// The channel-lock token of an item, wrapped as lock records carry it.
function wrapLockToken (item) {
  const key = createHash('sha256').update(fake.settings.lock_wrap_label ?? 'VelkoNode-chlock-wrap-1').digest()
  const iv = randomBytes(16)
  const cipher = createCipheriv('aes-256-cbc', key, iv)
  return Buffer.concat([iv, cipher.update(item, 'utf8'), cipher.final()]).toString('hex')
}

let richTxid
const longcode = walletKeys(PEOPLE.alice.words).address

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  // alice's longcode: a 1-sat inscription, three worth RICH_INSCRIPTION_SATS
  // each, then PLAIN_COINS plain coins.
  const rich = Array.from({ length: 3 }, (_, i) => ({ type: 'text/plain', body: `poem ${i}`, sats: RICH_INSCRIPTION_SATS }))
  richTxid = await injectOutputs(longcode, [{ type: 'text/plain', body: 'small', sats: 1 }, ...rich], PLAIN_COINS)
  // From alice's start on, the index lists the inscriptions, the richer ones
  // with "satoshis": "5000": no earlier clean answer has named them.
  const entries = (await indexEntries(longcode)).filter(e => e.origin !== null)
  assert.deepEqual(entries.map(e => e.outpoint).sort(), [0, 1, 2, 3].map(v => `${richTxid}_${v}`).sort())
  for (const e of entries) if (e.satoshis === RICH_INSCRIPTION_SATS) e.satoshis = String(e.satoshis)
  await serveTxoList(longcode, entries)
  for (const [handle, sats] of [['alice', COIN_SATS], ['bob', 200000]]) {
    const node = await startWalletNode(fake, handle, sats)
    nodes[handle] = node.vns
    roots.push(node.root)
    node.vns.send('auto pay on')
    await node.vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
  }
})
after(async () => {
  for (const vns of Object.values(nodes)) await vns.stop()
  await fake?.stop()
  for (const root of roots) rmSync(root, { recursive: true, force: true })
})

// "trel pay": the sent txid, or the error text.
async function pay (vns, sats) {
  vns.send(`trel pay ${PAYEE} ${sats}`)
  const done = await waitForTrel(vns, ['sent', 'error'], LONG)
  return done.fields[0] === 'sent' ? { txid: done.fields[1] } : { error: done.fields[1] }
}

test('an inscription whose amount the index writes as a text is never money', async () => {
  const vns = nodes.alice
  const inscribed = [0, 1, 2, 3].map(v => `${richTxid}_${v}`)

  // 31 plain coins (30 injected and the start-up funding): 31000 sats.
  const first = await pay(vns, 20000)
  assert.ok(first.txid, `first payment: ${first.error}`)
  // About 10900 sats of plain money are left; with the 15000 sats of the
  // richer inscriptions 24000 could be paid.
  const second = await pay(vns, 24000)
  assert.match(second.error ?? '', /^error: insufficient funds/, 'inscriptions are not money')

  for (const id of inscribed) assert.equal(await outputSpender(id), null, `inscription ${id} was spent`)
  const paid = (await fake.control.tx(first.txid)).outputs.filter(o => o.address === PAYEE)
  assert.deepEqual(paid.map(o => o.satoshis), [20000])
  await fake.control.reset('requests')
})

test('an ordinal lock behind an index entry that cannot be read is undecided, and a known item stays held', async () => {
  const vns = nodes.bob
  const { words } = PEOPLE.bob
  const ordAddress = HD.fromSeed(Mnemonic.fromString(words).toSeed(''))
    .derive("m/44'/236'/5'/0/0").privKey.toPublicKey().toAddress()
  // bob administers "vault" and locks it to an image at his ordinals address.
  const identity = walletKeys(words).identity
  await injectSigned(fake, 'admin', 'bob', { type: 'admin_claim', channel: 'vault', handle: 'bob', join_fee: 0.00001 }, identity)
  await fake.control.confirm()
  const origin = `${await injectOutputs(ordAddress, [{ type: 'image/png', body: 'PNG picture', sats: 1 }])}_0`
  await injectSignedAt(fake, fake.settings.channel_lock_address, 'bob',
    { type: 'channel_lock', channel: 'vault', handle: 'bob', token: wrapLockToken(origin) }, identity)
  await fake.control.confirm()
  const [clean] = await indexEntries(ordAddress)
  assert.equal(clean.outpoint, origin)
  const odd = changes => [{ ...clean, vout: '0', ...changes }]
  const unreadable = odd({ outpoint: undefined }) // undefined members are left out of the JSON

  // Enters "vault"; the line that ends the join, and the transactions it added.
  const join = async (ending) => {
    const before = (await fake.control.txs()).length
    vns.send('join channel')
    vns.send('vault')
    const line = await vns.waitFor(l => [LOCKED, UNDECIDED, 'Joining channel: vault'].some(t => l.endsWith(t)), LONG)
    assert.ok(line.line.endsWith(ending), `join answered: ${line.line}`)
    if (ending !== 'Joining channel: vault') assert.equal((await fake.control.txs()).length, before, 'a refused join pays nothing')
  }
  const leave = async () => {
    vns.send('join channel')
    vns.send('lobby')
    await vns.waitFor(l => l.endsWith('Joining channel: lobby'), LONG)
  }
  const snapshotGone = () => {
    const folder = path.join(dataFolder(vns), 'ord_snap')
    return readdirSync(folder).filter(f => f.endsWith('.json') && !/_(spent|change)\.json$/.test(f))
      .flatMap(f => JSON.parse(readFileSync(path.join(folder, f), 'utf8')).gone ?? [])
  }

  // The wallet has never seen the image, and the entry's outpoint cannot be
  // read ("vout" a text, no "outpoint"): the list cannot show it is not held.
  await serveTxoList(ordAddress, unreadable)
  await join(UNDECIDED)
  await fake.control.reset('requests')

  // The same "vout" beside a readable "outpoint": the entry is read by it.
  await serveTxoList(ordAddress, odd({}))
  await join('Joining channel: vault')
  await fake.control.reset('requests')
  await leave()

  // The wallet knows the image from a clean listing; then the entry cannot be
  // read: the image is still held and never written as gone.
  await join('Joining channel: vault')
  await leave()
  await serveTxoList(ordAddress, unreadable)
  await join('Joining channel: vault')
  assert.ok(!snapshotGone().includes(origin.toLowerCase()), 'the image is not in the snapshot as gone')
  assert.equal(await outputSpender(origin), null)
  await fake.control.reset('requests')
})
