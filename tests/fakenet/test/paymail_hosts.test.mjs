// The operator's paymail routes: a claim is taken only with a valid identity
// signature over the claim text (checked with @bsv/sdk), and the claimed name
// is then answered by the PKI, address and public-profile routes.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { BSM, Utils } from '@bsv/sdk'
import { claimMessage } from '../services/paymail_hosts.mjs'
import { newKey, startFake } from '../testkit.mjs'

// The 64-byte (r, s) form the wallet sends, in Base64.
function plainSignature (text, key) {
  const sig = BSM.sign(Utils.toArray(text, 'utf8'), key, 'raw')
  return Buffer.from([...sig.r.toArray('be', 32), ...sig.s.toArray('be', 32)]).toString('base64')
}

describe('operator paymail routes', () => {
  let fake
  const owner = newKey()
  const claim = () => ({
    address: owner.toAddress(),
    alias: 'alice',
    avatar: '',
    ordAddress: newKey().toAddress(),
    pubkey: owner.toPublicKey().toString(),
    ts: 1700000000
  })
  before(async () => { fake = await startFake() })
  after(() => fake.close())

  test('only a correctly signed claim is taken, and the name answers afterwards', async () => {
    const good = claim()
    good.sig = plainSignature(claimMessage(good), owner)
    const cases = [
      { name: 'other text', body: { ...good, avatar: 'x' }, status: 400 },
      { name: 'other key', body: { ...good, sig: plainSignature(claimMessage(good), newKey()) }, status: 400 },
      { name: 'no ts', body: { ...good, ts: 'now' }, status: 400 },
      { name: 'good', body: good, status: 200 }
    ]
    for (const c of cases) {
      assert.equal((await fake.post('/operator/api/paymail/claim', c.body)).status, c.status, c.name)
    }
    const { claims } = (await fake.get('/__control/paymail/claims')).json
    assert.deepEqual(claims.map(c => c.verdict), ['bad signature', 'bad signature', 'bad claim', 'ok'])

    const pki = await fake.get('/operator/api/bsvalias/id/Alice@fakenet.test')
    assert.equal(pki.json.pubkey, good.pubkey)
    const address = await fake.get('/operator/api/bsvalias/address/alice@fakenet.test')
    assert.equal(address.json.address, good.address)
    assert.equal((await fake.get('/operator/api/bsvalias/public-profile/bob@fakenet.test')).status, 404)

    const taken = claim()
    const other = newKey()
    taken.pubkey = other.toPublicKey().toString()
    taken.sig = plainSignature(claimMessage(taken), other)
    const refused = await fake.post('/operator/api/paymail/claim', taken)
    assert.equal(refused.status, 400)
    assert.equal(refused.json.error, 'alice@fakenet.test is already taken')
  })

  test('the quota route answers the role a test set', async () => {
    const key = newKey().toPublicKey().toString()
    assert.equal((await fake.get(`/operator/api/paymail/quota/${key}`)).json.role, undefined)
    await fake.post('/__control/paymail/role', { pubkey: key, role: 'dev' })
    const answer = (await fake.get(`/operator/api/paymail/quota/${key.toUpperCase()}`)).json
    assert.equal(answer.role, 'dev')
    assert.equal(answer.limit, 20)
  })
})
