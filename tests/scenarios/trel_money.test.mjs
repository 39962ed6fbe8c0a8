// The money commands of the real VNS over its pipe, in one world (the fake
// network and one funded wallet): "trel pay" pays exactly the amount without
// a question; coins a companion app
// holds are never spent; "trel spike" and "trel sweep" reach the chain.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { roleAddress } from './lib/channels.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { startWalletNode, walletKeys, PEOPLE } from './lib/chat_world.mjs'
import { dataFolder, waitForTrel } from './lib/trel.mjs'

const SWEEP_DESTINATION = '17xUPZvcKAxUZw5RasDAbdEbj43CGoHm7z'
const SEP = '\x1f'

let fake
let vns
let root
const longcode = walletKeys(PEOPLE.alice.words).address

before(async () => {
  fake = await startFakenet()
  ;({ vns, root } = await startWalletNode(fake, 'alice', 50000))
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

// The wallet's unspent coins on its longcode, as "txid_vout".
async function walletCoins () {
  const coins = []
  for (const tx of await fake.control.txs({ address: longcode })) {
    for (const out of tx.outputs) {
      if (out.address === longcode && out.spentBy === null) coins.push(`${tx.txid}_${out.vout}`)
    }
  }
  return coins
}

test('pay sends exactly the amount without asking', async () => {
  const address = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
  const mark = vns.mark()
  vns.send(`trel pay ${address} 1200`)
  const sent = await waitForTrel(vns, 'sent', { timeoutMs: 30000 })
  // A console script that pays must not hang on a question.
  assert.ok(!vns.linesSince(mark).some((l) => l.startsWith('[VN-CONFIRM]')), 'trel pay asked a question')
  assert.equal(sent.fields[2], '1200')
  const tx = await fake.control.tx(sent.fields[1])
  const paid = tx.outputs.filter((o) => o.address === address).map((o) => o.satoshis)
  assert.deepEqual(paid, [1200])
  const change = tx.outputs.filter((o) => o.address !== address)
  assert.equal(change.length, 1)
  assert.ok(change[0].satoshis > 50000 - 1200 - 100, `change ${change[0].satoshis}`)
})

test('coins held by a companion app are not spent; without the hold the spike goes out', async () => {
  const held = await walletCoins()
  assert.ok(held.length > 0)
  const folder = path.join(dataFolder(vns), 'veltrade')
  mkdirSync(folder, { recursive: true })
  const file = path.join(folder, 'reserves_w1.json')
  writeFileSync(file, JSON.stringify({ holds: held.map((utxo) => ({ utxo, sats: 1 })) }))
  const before = (await fake.control.txs()).length
  vns.send('trel spike')
  const refused = await waitForTrel(vns, 'error', { timeoutMs: 30000 })
  assert.match(refused.fields[1], /^error: /)
  assert.equal((await fake.control.txs()).length, before, 'nothing was broadcast')

  rmSync(file)
  vns.send('trel spike')
  const spike = await waitForTrel(vns, 'spike', { timeoutMs: 30000 })
  const tx = await fake.control.tx(spike.fields[1])
  const parlo = roleAddress(fake, 'parlo')
  assert.deepEqual(tx.outputs.filter((o) => o.address === parlo).map((o) => o.satoshis), [1])
  const record = JSON.parse(tx.outputs.find((o) => o.opReturn !== null).opReturn[0])
  assert.deepEqual(Object.keys(record), ['note', 'protocol', 'ts', 'type'])
  assert.equal(record.type, 'spike')
})

test('trel sweep returns the longcode coins to the sweep destination in one transaction', async () => {
  const coins = await walletCoins()
  vns.send('trel sweep')
  const swept = await waitForTrel(vns, 'sweep', { timeoutMs: 30000 })
  const tx = await fake.control.tx(swept.fields[1])
  assert.equal(tx.outputs.length, 1)
  assert.equal(tx.outputs[0].address, SWEEP_DESTINATION)
  assert.deepEqual(await walletCoins(), [])
  assert.ok(coins.length >= 1)
  assert.ok(!vns.lines.some((l) => l.startsWith(`[VN-TREL]${SEP}error`) && l.includes('not available')))
})
