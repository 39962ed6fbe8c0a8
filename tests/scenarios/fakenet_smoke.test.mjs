// The scenario harness's fake network: it starts as a child process, hands out
// a settings override that points every service at itself, funds an address
// through its control API, and serves the coin back on WhatsOnChain's route.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { startFakenet } from './lib/fakenet.mjs'

let fake
before(async () => { fake = await startFakenet() })
after(() => fake?.stop())

test('every service endpoint in the settings points at the fake', () => {
  const s = fake.settings
  const urls = [s.whatsonchain.api_base, s.arc.api_base, s.junglebus.origin, s.ordinals.api_base, s.operator.origin]
  for (const url of urls) assert.equal(new URL(url).origin, fake.base, url)
  assert.equal(s.junglebus.websocket_url, `ws://127.0.0.1:${fake.port}/junglebus/connection/websocket`)
})

test('a funded address is read back through the WhatsOnChain unspent route and counted', async () => {
  const address = '1BitcoinEaterAddressDontSendf59kuE'
  const funded = await fake.control.fund(address, 25000)
  const res = await fetch(`${fake.settings.whatsonchain.api_base}/address/${address}/unspent`)
  assert.equal(res.status, 200)
  assert.deepEqual(await res.json(), [{ height: 0, tx_pos: funded.vout, tx_hash: funded.txid, value: 25000 }])
  assert.equal((await fake.control.counts())['woc.unspent'], 1)

  await fake.control.confirm()
  const tx = await fake.control.tx(funded.txid)
  assert.deepEqual([tx.confirmed, tx.outputs[0].address, tx.outputs[0].satoshis], [true, address, 25000])
})
