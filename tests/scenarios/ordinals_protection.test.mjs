// Inscribed coins are never money: a wallet whose longcode holds 253 outputs
// in the ordinals index (more than one page of its lists), inscriptions among
// the oldest and among the newest (1 sat each, as 1Sat inscriptions are, and
// three newer ones worth 5000 sats each), pays with most of its plain coins,
// is refused a payment that only its inscriptions could cover, and every
// inscription is still unspent in the fake's ledger.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { inscriptionScript } from '../fakenet/services/ordinals.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { startWalletNode, walletKeys, PEOPLE } from './lib/chat_world.mjs'
import { waitForTrel } from './lib/trel.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { LockingScript, P2PKH, PrivateKey, Transaction } = require('@bsv/sdk')

const COIN_SATS = 1000
const RICH_INSCRIPTION_SATS = 5000
const CHANGE_SATS = 1000
const FEE_SATS = 20000 // well above the fake's minimum for ~130 outputs
const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'

let fake
let vns
let root
const longcode = walletKeys(PEOPLE.alice.words).address

// One transaction to the longcode from a fresh funded key: one text
// inscription per entry of `inscriptions` (its value in sats) first, then
// `plain` plain coins of COIN_SATS.
async function injectOutputs (inscriptions, plain) {
  const key = PrivateKey.fromRandom()
  const inscribedSats = inscriptions.reduce((sum, sats) => sum + sats, 0)
  const coin = await fake.control.fund(key.toAddress(), inscribedSats + plain * COIN_SATS + CHANGE_SATS + FEE_SATS)
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(key)
  })
  inscriptions.forEach((sats, i) => {
    const script = inscriptionScript(longcode, 'text/plain', `poem ${i}`)
    tx.addOutput({ satoshis: sats, lockingScript: LockingScript.fromBinary(Array.from(script)) })
  })
  for (let i = 0; i < plain; i++) tx.addOutput({ satoshis: COIN_SATS, lockingScript: new P2PKH().lock(longcode) })
  tx.addOutput({ satoshis: CHANGE_SATS, lockingScript: new P2PKH().lock(key.toAddress()) })
  await tx.sign()
  return (await fake.control.inject(tx.toHex())).txid
}

let inscribed

before(async () => {
  fake = await startFakenet()
  // The oldest outputs: five 1-sat inscriptions, then 120 plain coins; then
  // 120 more plain coins; the newest: five more 1-sat inscriptions and three
  // worth RICH_INSCRIPTION_SATS.
  const ones = [1, 1, 1, 1, 1]
  const rich = [RICH_INSCRIPTION_SATS, RICH_INSCRIPTION_SATS, RICH_INSCRIPTION_SATS]
  const oldest = await injectOutputs(ones, 120)
  await injectOutputs([], 120)
  const late = await injectOutputs([...ones, ...rich], 0)
  inscribed = [
    ...ones.map((_, v) => `${oldest}_${v}`),
    ...[...ones, ...rich].map((_, v) => `${late}_${v}`)
  ]
  ;({ vns, root } = await startWalletNode(fake, 'alice', COIN_SATS))
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

// "trel pay": the sent txid, or the error text.
async function pay (sats) {
  vns.send(`trel pay ${PAYEE} ${sats}`)
  const done = await waitForTrel(vns, ['sent', 'error'], { timeoutMs: 60000 })
  return done.fields[0] === 'sent' ? { txid: done.fields[1] } : { error: done.fields[1] }
}

test('payments spend every plain coin and no inscription', async () => {
  // 241 plain coins (240 injected and the start-up funding): 241000 sats.
  const first = await pay(150000)
  assert.ok(first.txid, `first payment: ${first.error}`)
  // About 88700 sats of plain money are left; with the 15000 sats of the
  // richer inscriptions 95000 could be paid.
  const second = await pay(95000)
  assert.match(second.error ?? '', /^error: insufficient funds/, 'inscriptions are not money')
  // What the plain coins cover is still paid, from them alone.
  const third = await pay(85000)
  assert.ok(third.txid, `third payment: ${third.error}`)

  for (const id of inscribed) {
    const [txid, vout] = id.split('_')
    const tx = await fake.control.tx(txid)
    const out = tx.outputs.find((o) => o.vout === Number(vout))
    assert.equal(out.spentBy, null, `inscription ${id} was spent`)
  }
  for (const [payment, sats] of [[first, 150000], [third, 85000]]) {
    const paid = (await fake.control.tx(payment.txid)).outputs.filter((o) => o.address === PAYEE)
    assert.deepEqual(paid.map((o) => o.satoshis), [sats])
  }
})
