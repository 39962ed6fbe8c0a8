// A foreign paymail host over HTTPS with the test CA: its P2P destination is
// one output of the asked amount unless the host was set up to split the
// payment, which the protocol allows; the outputs then sum to the amount.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import https from 'node:https'
import { Utils } from '@bsv/sdk'
import { startFake } from '../testkit.mjs'

// POSTs JSON to https://{host}{path} on the fake's foreign-host port.
function postForeign (fake, host, path, body) {
  const text = JSON.stringify(body)
  return new Promise((resolve, reject) => {
    const req = https.request({
      host: '127.0.0.1',
      port: fake.paymail.foreignPort,
      servername: host,
      path,
      method: 'POST',
      ca: readFileSync(fake.paymail.caFile),
      headers: { host, 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) }
    }, res => {
      const chunks = []
      res.on('data', c => chunks.push(c))
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(Buffer.concat(chunks).toString('utf8')) }))
    })
    req.on('error', reject)
    req.end(text)
  })
}

// The address of a P2PKH script in hex.
const addressOf = script => Utils.toBase58Check(Utils.toArray(script.slice(6, 46), 'hex'), [0])

describe('foreign paymail hosts', () => {
  let fake
  before(async () => { fake = await startFake() })
  after(() => fake.close())

  test('P2P destinations: one output, or the amount split over the outputs a host asks for', async () => {
    const paymail = 'bob@split.paymail.test'
    const own = (await fake.get(`/__control/paymail/foreign-address?paymail=${paymail}`)).json.address
    const cases = [
      { outputs: undefined, sats: 1000, want: [1000] },
      { outputs: 2, sats: 1001, want: [500, 501] },
      { outputs: 3, sats: 2, want: [2] }
    ]
    for (const c of cases) {
      assert.equal((await fake.post('/__control/paymail/foreign-host', { host: 'split.paymail.test', p2pOutputs: c.outputs })).status, 200)
      const answer = await postForeign(fake, 'split.paymail.test', `/p2p/${paymail}`, { satoshis: c.sats })
      assert.equal(answer.status, 200)
      assert.deepEqual(answer.json.outputs.map(o => o.satoshis), c.want, JSON.stringify(c))
      const addresses = answer.json.outputs.map(o => addressOf(o.script))
      assert.equal(addresses[0], own, 'the first output pays the paymail itself')
      assert.equal(new Set(addresses).size, addresses.length, 'each output has its own address')
      assert.equal(answer.json.reference, `ref-${paymail}`)
    }
    for (const p2pOutputs of [0, 101, 'two']) {
      assert.equal((await fake.post('/__control/paymail/foreign-host', { host: 'split.paymail.test', p2pOutputs })).status, 400)
    }
  })
})
