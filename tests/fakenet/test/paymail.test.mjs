// The fake paymail receiver: it records what it is sent and checks the
// sender's signature over the txid independently (@bsv/sdk's BSM).
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { BSM, Utils } from '@bsv/sdk'
import { newKey, spend, startFake } from '../testkit.mjs'

describe('paymail receiver', () => {
  let fake
  let payment
  const signer = newKey()
  before(async () => {
    fake = await startFake()
    const key = newKey()
    const coin = await fake.fund(key.toAddress(), 5000)
    payment = await spend(coin, key, [{ address: newKey().toAddress(), sats: 4000 }])
  })
  after(() => fake.close())

  const body = (signature, hex = payment.hex) => ({
    hex,
    metadata: { note: 'payment', pubkey: signer.toPublicKey().toString(), sender: 'alice@fakenet.test', signature },
    reference: 'ref-1'
  })
  const sign = text => BSM.sign(Utils.toArray(text, 'utf8'), signer)

  test('deliveries are recorded with the verdict on their signature', async () => {
    const cases = [
      { name: 'good', signature: sign(payment.txid), valid: true },
      { name: 'other-text', signature: sign('not the txid'), valid: false },
      { name: 'garbage', signature: 'AAAA', valid: false }
    ]
    for (const c of cases) {
      const res = await fake.post(`/paymail/receive/${c.name}`, body(c.signature))
      assert.equal(res.status, 200, c.name)
      assert.equal(res.json.txid, payment.txid, c.name)
    }
    const { deliveries } = (await fake.get('/__control/paymail/received')).json
    assert.deepEqual(deliveries.map(d => [d.name, d.txid, d.reference, d.sender, d.signatureValid]),
      cases.map(c => [c.name, payment.txid, 'ref-1', 'alice@fakenet.test', c.valid]))
  })

  test('a body without a transaction is refused and not recorded', async () => {
    const before = (await fake.get('/__control/paymail/received')).json.deliveries.length
    for (const bad of [body(sign(payment.txid), 'zz'), { reference: 'r' }, 'not json']) {
      assert.equal((await fake.post('/paymail/receive/bad', bad)).status, 400)
    }
    assert.equal((await fake.get('/__control/paymail/received')).json.deliveries.length, before)
  })
})
