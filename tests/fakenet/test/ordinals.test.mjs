// The fake's 1Sat ordinals lists page as the real index does: at most 100 rows
// unless `limit` asks otherwise, from `offset`, and the txo list leaves BSV-20
// outputs out unless `bsv20=true`.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { LockingScript, P2PKH, Transaction } from '@bsv/sdk'
import { inscriptionScript, mapScript } from '../services/ordinals.mjs'
import { newKey, startFake } from '../testkit.mjs'

const API = '/ordinals/api'

// One transaction from a faucet coin of a fresh key: `plain` 1000-sat coins,
// then `texts` text inscriptions, `tokens` BSV-20 transfers and `maps`
// MAP-tagged outputs, all to `address`.
async function inject (fake, address, { plain = 0, texts = 0, tokens = 0, maps = 0 }) {
  const key = newKey()
  const coin = await fake.fund(key.toAddress(), 1_000_000)
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(key)
  })
  const add = (sats, script) => tx.addOutput({ satoshis: sats, lockingScript: LockingScript.fromBinary(Array.from(script)) })
  for (let i = 0; i < plain; i++) tx.addOutput({ satoshis: 1000, lockingScript: new P2PKH().lock(address) })
  for (let i = 0; i < texts; i++) add(1, inscriptionScript(address, 'text/plain', `text ${i}`))
  for (let i = 0; i < tokens; i++) {
    add(1, inscriptionScript(address, 'application/bsv-20',
      JSON.stringify({ p: 'bsv-20', op: 'transfer', id: `${'ab'.repeat(32)}_0`, amt: String(i + 1) })))
  }
  for (let i = 0; i < maps; i++) add(1, mapScript(address, { app: 'vn', type: 'ord', name: `map ${i}` }))
  // What is left over is the fee, far above the fake's minimum.
  await tx.sign()
  const res = await fake.post('/__control/inject', { hex: tx.toHex() })
  assert.equal(res.status, 200, res.text)
  return res.json.txid
}

describe('ordinals lists', () => {
  let fake
  before(async () => { fake = await startFake() })
  after(() => fake.close())

  test('the txo list pages by limit and offset, 100 rows by default, without BSV-20 outputs unless asked', async () => {
    const address = newKey().toAddress()
    await inject(fake, address, { plain: 180, texts: 40, tokens: 30 })
    const list = async query => {
      const res = await fake.get(`${API}/txos/address/${address}/unspent${query}`)
      assert.equal(res.status, 200, res.text)
      return res.json
    }
    assert.equal((await list('')).length, 100, 'the default page')
    const pages = []
    for (let offset = 0; ; offset += 100) {
      const page = await list(`?limit=100&offset=${offset}`)
      pages.push(...page)
      if (page.length < 100) break
    }
    assert.equal(pages.length, 220, 'plain coins and text inscriptions; tokens left out')
    assert.equal(new Set(pages.map(t => t.outpoint)).size, 220, 'no row twice across pages')
    assert.equal(pages.filter(t => t.origin !== null).length, 40)
    const withTokens = await list('?limit=1000&bsv20=true')
    assert.equal(withTokens.length, 250)
    assert.equal((await list('?limit=10&offset=245&bsv20=true')).length, 5)
    assert.equal((await list('?offset=300')).length, 0)
  })

  test('the BSV-20 list pages the same way', async () => {
    const address = newKey().toAddress()
    await inject(fake, address, { plain: 3, tokens: 120 })
    const list = async query => (await fake.get(`${API}/bsv20/${address}/unspent${query}`)).json
    assert.equal((await list('')).length, 100)
    const second = await list('?limit=100&offset=100')
    assert.equal(second.length, 20)
    assert.ok(second.every(entry => entry.amt !== '' && entry.spend === ''))
    assert.deepEqual((await list('?limit=2&offset=1')).map(e => e.amt), ['2', '3'])
  })

  test('an output tagged with MAP data is the owner\'s ordinal: listed with its map, and by WhatsOnChain as the owner\'s', async () => {
    const address = newKey().toAddress()
    const txid = await inject(fake, address, { plain: 1, maps: 1 })
    const entries = (await fake.get(`${API}/txos/address/${address}/unspent`)).json
    const tagged = entries.find(e => e.outpoint === `${txid}_1`)
    assert.deepEqual(tagged.data, { map: { app: 'vn', type: 'ord', name: 'map 0' } })
    assert.deepEqual(tagged.origin, { outpoint: `${txid}_1`, data: tagged.data, num: 0 })
    assert.equal(entries.find(e => e.outpoint === `${txid}_0`).origin, null)
    const coins = (await fake.get(`/woc/v1/bsv/main/address/${address}/unspent`)).json
    assert.deepEqual(coins.map(c => c.tx_pos).sort(), [0, 1])
  })
})
