// Helpers shared by the fake network's own tests (test/*.test.mjs): an in-process fake, plain
// HTTP calls, and transactions built and signed by @bsv/sdk.
import { P2PKH, PrivateKey, Transaction } from '@bsv/sdk'
import WebSocket from 'ws'
import { startFakenet } from './lib/app.mjs'

export const WOC = '/woc/v1/bsv/main'

export async function startFake () {
  const fake = await startFakenet()
  const request = async (method, path, body, headers = {}) => {
    const init = { method, headers: { ...headers } }
    if (body !== undefined) {
      init.body = typeof body === 'string' ? body : JSON.stringify(body)
      init.headers['content-type'] ??= 'application/json'
    }
    const res = await fetch(fake.base + path, init)
    const text = await res.text()
    let json = null
    try { json = JSON.parse(text) } catch {}
    return { status: res.status, text, json }
  }
  return {
    ...fake,
    get: (path, headers) => request('GET', path, undefined, headers),
    post: (path, body, headers) => request('POST', path, body, headers),
    fund: async (address, sats) => (await request('POST', '/__control/fund', { address, sats })).json
  }
}

export function newKey () {
  return PrivateKey.fromRandom()
}

// A signed transaction spending `coin` ({txid, vout, hex} as the faucet gives
// it) with `key`, paying `outputs` [{address, sats}].
export async function spend (coin, key, outputs) {
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(key)
  })
  for (const { address, sats } of outputs) tx.addOutput({ satoshis: sats, lockingScript: new P2PKH().lock(address) })
  await tx.sign()
  return { txid: tx.id('hex'), hex: tx.toHex() }
}

// The same transaction with one byte of the first input's signature changed
// (a byte of r, so the DER form stays valid and only the signature is wrong).
export function withBadSignature (hex) {
  const bytes = Buffer.from(hex, 'hex')
  const scriptSigStart = 4 + 1 + 36 + 1 // version, input count, outpoint, script length
  const rByte = scriptSigStart + 1 + 4 + 10 // push opcode, DER header and r header, into r
  bytes[rByte] ^= 0x01
  return bytes.toString('hex')
}

// A websocket client of the live feed that collects every message.
export async function openFeed (fake, subscriptionId) {
  const token = (await fake.post('/junglebus/v1/user/subscription-token', { id: subscriptionId })).json.token
  const ws = new WebSocket(fake.settings.junglebus.websocket_url)
  const messages = []
  const waiters = []
  ws.on('message', data => {
    for (const line of data.toString('utf8').split('\n').filter(Boolean)) messages.push(JSON.parse(line))
    for (const w of waiters.splice(0)) w()
  })
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject) })
  const waitFor = async (predicate, ms = 3000) => {
    const deadline = Date.now() + ms
    for (;;) {
      const hit = messages.find(predicate)
      if (hit) return hit
      if (Date.now() > deadline) throw new Error(`no matching feed message; got ${JSON.stringify(messages)}`)
      await new Promise(resolve => { waiters.push(resolve); setTimeout(resolve, 50) })
    }
  }
  const channel = `query:${subscriptionId}:mempool`
  ws.send(JSON.stringify({ connect: { name: 'test', token }, id: 1 }))
  await waitFor(m => m.id === 1 && m.connect)
  ws.send(JSON.stringify({ id: 2, subscribe: { channel } }))
  await waitFor(m => m.id === 2 && m.subscribe)
  return { ws, channel, messages, waitFor, close: () => ws.close() }
}
