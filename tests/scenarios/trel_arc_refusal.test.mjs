// A payment with a stale coin over the real VNS: the indexers still list a
// coin another transaction of the wallet's keys already spent, so the
// operator and WhatsOnChain refuse the payment and it falls back to ARC. ARC
// first answers the status it reached within its wait and only later reports
// the refusal. The payment is answered as refused, nothing reaches the
// ledger, and the next payment leaves the spent coin alone and pays with the
// other one.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { startFakenet } from './lib/fakenet.mjs'
import { PEOPLE, startWalletNode, walletKeys } from './lib/chat_world.mjs'
import { waitForTrel } from './lib/trel.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { HD, Mnemonic, P2PKH, Transaction } = require('@bsv/sdk')

const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const ELSEWHERE = '17xUPZvcKAxUZw5RasDAbdEbj43CGoHm7z'
const ALREADY_SPENT = 'error: that coin is already spent in an unconfirmed transaction. Nothing was sent.'

let fake
let vns
let root
let other
const longcode = walletKeys(PEOPLE.alice.words).address

before(async () => {
  fake = await startFakenet()
  // Two coins; the larger one goes stale, so a payment that still counted it
  // would choose it first.
  other = await fake.control.fund(longcode, 3000, { confirm: true })
  ;({ vns, root } = await startWalletNode(fake, 'alice', 5000))
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

// The longcode's key, as another device of the same wallet holds it.
function longcodeKey () {
  const seed = Mnemonic.fromString(PEOPLE.alice.words).toSeed('')
  return HD.fromSeed(seed).derive("m/44'/236'/1'/0/0").privKey
}

// The wallet's coin of `sats`: {txid, vout, satoshis, hex} (the hex of the
// transaction that made it).
async function fundedCoin (sats) {
  for (const made of await fake.control.txs({ address: longcode })) {
    const out = made.outputs.find(o => o.address === longcode && o.satoshis === sats)
    if (out) return { txid: made.txid, vout: out.vout, satoshis: out.satoshis, hex: made.hex }
  }
  throw new Error(`no coin of ${sats} sats`)
}

// Spends the coin from another device: the spend reaches the network, but
// the indexers lag and keep listing the coin as unspent.
async function spendElsewhere (coin) {
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(longcodeKey())
  })
  tx.addOutput({ satoshis: coin.satoshis - 20, lockingScript: new P2PKH().lock(ELSEWHERE) })
  await tx.sign()
  return (await fake.control.inject(tx.toHex())).txid
}

// ARC's answer to the next broadcast: `txStatus` now, `later` from then on.
async function arcAnswersThenRefuses (txStatus, later) {
  const res = await fetch(`${fake.controlUrl}/arc/next-status`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ txStatus, later })
  })
  assert.equal(res.status, 200, await res.text())
}

// Who spent the output, from the fake's ledger (null while unspent).
async function spender (txid, vout) {
  return (await fake.control.tx(txid)).outputs[vout].spentBy
}

test('a stale coin that ARC takes first and refuses later is answered as refused and not offered again', async () => {
  const stale = await fundedCoin(5000)
  await fake.control.listingDelay([longcode], 600000)
  const competing = await spendElsewhere(stale)
  await arcAnswersThenRefuses('STORED', 'DOUBLE_SPEND_ATTEMPTED')

  // Both coins are needed: the stale one and the other.
  vns.send(`trel pay ${PAYEE} 6000`)
  const refused = await waitForTrel(vns, ['sent', 'error'], { timeoutMs: 60000 })
  assert.deepEqual(refused.fields, ['error', ALREADY_SPENT])
  assert.deepEqual(await fake.control.txs({ address: PAYEE }), [], 'nothing reached the ledger')
  assert.equal(await spender(stale.txid, stale.vout), competing)
  assert.equal(await spender(other.txid, other.vout), null, 'the other coin is still unspent')

  vns.send(`trel pay ${PAYEE} 2000`)
  const sent = await waitForTrel(vns, ['sent', 'error'], { timeoutMs: 60000 })
  assert.equal(sent.fields[0], 'sent', `VNS answered: ${sent.fields[1]}`)
  const paid = await fake.control.tx(sent.fields[1])
  assert.deepEqual(paid.outputs.filter(o => o.address === PAYEE).map(o => o.satoshis), [2000])
  assert.equal(await spender(other.txid, other.vout), sent.fields[1], 'the other coin paid')
})
