// An item that left the wallet is judged by what the index says now, never by
// rows an earlier read left: alice holds an image and a text inscription she
// made, each the key of a channel; she sends both away. While the list of
// her ordinals address cannot be read (HTTP 500, 404, a 200 object) each
// "join channel" is answered "try again", never let in; once the list reads
// again each is "locked" at once, the text inscription as the image.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { lockedChannel, seedChannelRecords } from './lib/channels.mjs'
import { PEOPLE, walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings, rootWithWallet } from './lib/intake_world.mjs'
import { injectOutputs, ordinalsAddress, outputSpender, serveAlways, txoListPath } from './lib/ordinals_world.mjs'
import { startVns } from './lib/vns.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { HD, Mnemonic, P2PKH, PrivateKey, Transaction } = require('@bsv/sdk')

const LONG = { timeoutMs: 60000 }
const LOCKED = 'This channel is locked. You need the required ordinal to enter.'
const UNDECIDED = 'Could not check the ordinal lock. Try again in a moment.'

const { words } = PEOPLE.alice
const keys = walletKeys(words)
const ordAddress = ordinalsAddress(words)
const ordKey = HD.fromSeed(Mnemonic.fromString(words).toSeed('')).derive("m/44'/236'/5'/0/0").privKey

let fake
let vns
let root
// channel -> the item that opens it, as "txid_vout"
const keyOf = {}

// alice's wallet file before its first load: her words, and the items she
// made at her ordinals receive address in her own list.
function rootWithItems (items) {
  const folder = rootWithWallet('alice', words)
  const file = path.join(folder, 'localappdata', 'VelkoNode', 'wallets', 'w1', 'wallet.json')
  const wallet = JSON.parse(readFileSync(file, 'utf8'))
  wallet.ord_owned = items.map(({ origin, type }) => {
    const [txid, vout] = origin.split('_')
    return { origin, txid, vout: Number(vout), type, created: true, address: ordAddress }
  })
  writeFileSync(file, JSON.stringify(wallet, null, 2), { mode: 0o600 })
  return folder
}

// alice administers a channel locked to `item`.
const lockedByAlice = (channel, item) => lockedChannel(fake, { channel, item, handle: 'alice', identity: keys.identity })

// Sends the outputs `ids` from alice's ordinals address to a stranger, the
// fee paid by a funded key of its own; mined.
async function sendAway (ids) {
  const stranger = PrivateKey.fromRandom().toAddress()
  const payer = PrivateKey.fromRandom()
  const coin = await fake.control.fund(payer.toAddress(), 20000)
  const tx = new Transaction()
  for (const id of ids) {
    const [txid, vout] = id.split('_')
    tx.addInput({
      sourceTransaction: Transaction.fromHex((await fake.control.tx(txid)).hex),
      sourceOutputIndex: Number(vout),
      unlockingScriptTemplate: new P2PKH().unlock(ordKey)
    })
    tx.addOutput({ satoshis: 1, lockingScript: new P2PKH().lock(stranger) })
  }
  tx.addInput({ sourceTransaction: Transaction.fromHex(coin.hex), sourceOutputIndex: coin.vout, unlockingScriptTemplate: new P2PKH().unlock(payer) })
  tx.addOutput({ satoshis: 10000, lockingScript: new P2PKH().lock(payer.toAddress()) })
  await tx.sign()
  await fake.control.inject(tx.toHex())
  await fake.control.confirm()
}

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  const txid = await injectOutputs(fake, ordAddress, [
    { type: 'image/png', body: 'PNG gallery key', sats: 1 },
    { type: 'text/plain', body: 'the notes key', sats: 1 }])
  keyOf.gallery = `${txid}_0`
  keyOf.notes = `${txid}_1`
  await lockedByAlice('gallery', keyOf.gallery)
  await lockedByAlice('notes', keyOf.notes)
  await fake.control.setPki('alice', keys.identityPub)
  // Coins for the join fees.
  await fake.control.fund(keys.address, 50000, { confirm: true })
  root = rootWithItems([{ origin: keyOf.gallery, type: 'image/png' }, { origin: keyOf.notes, type: 'text/plain' }])
  vns = await startVns({ root, settings: intakeSettings(fake, null) })
  vns.send('auto pay on')
  await vns.waitFor('[VN-AUTOPAY]\x1fon')
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

// Enters the channel; the line that ends the join. A join that goes in is
// left again for the lobby.
async function join (channel) {
  vns.send('join channel')
  vns.send(channel)
  const { line } = await vns.waitFor(l => [LOCKED, UNDECIDED, `Joining channel: ${channel}`].some(t => l.endsWith(t)), LONG)
  if (line.endsWith(`Joining channel: ${channel}`)) {
    vns.send('join channel')
    vns.send('lobby')
    await vns.waitFor(l => l.endsWith('Joining channel: lobby'), LONG)
  }
  return line
}

const UNREADABLE = [
  { what: 'HTTP 500', answer: 500 },
  { what: 'HTTP 404', answer: 404 },
  { what: 'a 200 object', answer: { status: 200, body: '{}' } }
]

test('an item sent away is undecided while the index cannot be read, and locked once it can', async () => {
  for (const channel of ['gallery', 'notes']) {
    const line = await join(channel)
    assert.ok(line.endsWith(`Joining channel: ${channel}`), `${channel} before the items left: ${line}`)
  }
  await sendAway([keyOf.gallery, keyOf.notes])
  for (const id of Object.values(keyOf)) assert.notEqual(await outputSpender(fake, id), null)

  for (const { what, answer } of UNREADABLE) {
    await serveAlways(fake, txoListPath(ordAddress), answer)
    for (const channel of ['gallery', 'notes']) {
      const line = await join(channel)
      assert.ok(line.endsWith(UNDECIDED), `${channel}, the list answering ${what}: ${line}`)
    }
    await fake.control.reset('requests')
  }
  for (const channel of ['gallery', 'notes']) {
    const line = await join(channel)
    assert.ok(line.endsWith(LOCKED), `${channel}, the list read again: ${line}`)
  }
})
