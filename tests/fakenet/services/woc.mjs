// WhatsOnChain (API base "/woc/v1/bsv/main"): transactions as JSON and hex,
// the bulk fetch, raw broadcast, address histories and unspent lists with
// page tokens, and balances single and bulk, in WhatsOnChain's answer shapes.
import { HttpError, readJson, sendJson, sendText } from '../lib/http.mjs'
import { isTxid } from '../lib/rawtx.mjs'
import { hash160FromAddress, p2pkhScript, scriptHash } from '../lib/script.mjs'
import { wocTxJson } from '../lib/txjson.mjs'
import { nodeRejectText } from '../lib/validation.mjs'

const BASE = '/woc/v1/bsv/main'
const MAX_BULK = 20
const TOKEN_PREFIX = Buffer.from([0xfb, 0xef, 0xbe])

// Page tokens are opaque base64 and hold "+" and "/", so a client that does
// not percent-encode them sends something else and is refused, as it would be.
export function pageToken (offset) {
  const b = Buffer.alloc(4)
  b.writeUInt32BE(offset, 0)
  return Buffer.concat([TOKEN_PREFIX, b]).toString('base64')
}

function offsetFromToken (token) {
  if (token === null || token === '') return 0
  const bytes = Buffer.from(token, 'base64')
  if (bytes.length !== 7 || !bytes.subarray(0, 3).equals(TOKEN_PREFIX) || bytes.toString('base64') !== token) {
    throw new HttpError(400, 'Invalid page token')
  }
  return bytes.readUInt32BE(3)
}

// One page of `items` as {items, next} from the request's limit and token.
function page (items, url, config, defaultLimit) {
  const asked = Number.parseInt(url.searchParams.get('limit') ?? `${defaultLimit}`, 10)
  const limit = Math.max(1, Math.min(Number.isFinite(asked) ? asked : defaultLimit, config.pageSize))
  const offset = offsetFromToken(url.searchParams.get('token'))
  const slice = items.slice(offset, offset + limit)
  const next = offset + limit < items.length ? pageToken(offset + limit) : null
  return { items: slice, next }
}

function checkedAddress (address) {
  const hash = hash160FromAddress(address)
  if (hash === null) throw new HttpError(400, 'Invalid address')
  return hash
}

function listing (address, hash, result, next) {
  const doc = { address, script: scriptHash(p2pkhScript(hash)), result, error: '' }
  if (next) doc.nextPageToken = next
  return doc
}

function utxoJson (ledger, coin) {
  return {
    height: coin.confirmed ? ledger.tx(coin.txid).block.height : 0,
    tx_pos: coin.vout,
    tx_hash: coin.txid,
    value: Number(coin.satoshis),
    isSpentInMempoolTx: coin.spentInMempool,
    status: coin.confirmed ? 'confirmed' : 'unconfirmed'
  }
}

function historyOf (ledger, address, confirmed) {
  const entries = ledger.txidsOf(address).map(txid => ledger.tx(txid)).filter(e => (e.block !== null) === confirmed)
  return entries.sort((a, b) => b.seq - a.seq)
}

function txEntry (ledger, txid) {
  const entry = isTxid(txid) ? ledger.tx(txid.toLowerCase()) : undefined
  if (!entry) throw new HttpError(404, '')
  return entry
}

export function wocRoutes ({ ledger, config }) {
  const route = (method, path, name, handle) => ({ method, pattern: new RegExp(`^${BASE}${path}$`), name, handle })
  const addr = '(?<address>[^/]+)'

  const split = ['confirmed', 'unconfirmed'].flatMap(which => [
    route('GET', `/address/${addr}/${which}/unspent`, `woc.${which}Unspent`, (req, res, p, url) => {
      const hash = checkedAddress(p.address)
      const coins = ledger.unspentOf(p.address).filter(c => c.confirmed === (which === 'confirmed'))
      const { items, next } = page(coins.map(c => utxoJson(ledger, c)), url, config, config.pageSize)
      sendJson(res, 200, listing(p.address, hash, items, next))
    }),
    route('GET', `/address/${addr}/${which}/history`, `woc.${which}History`, (req, res, p, url) => {
      const hash = checkedAddress(p.address)
      const confirmed = which === 'confirmed'
      let entries = historyOf(ledger, p.address, confirmed)
      if (confirmed && url.searchParams.get('order') === 'asc') entries = entries.reverse()
      const rows = entries.map(e => confirmed ? { tx_hash: e.txid, height: e.block.height } : { tx_hash: e.txid })
      const { items, next } = page(rows, url, config, 1000)
      sendJson(res, 200, listing(p.address, hash, items, next))
    })
  ])

  return [
    ...split,
    route('GET', '/tx/(?:hash/)?(?<txid>[^/]+)', 'woc.tx', (req, res, p) => {
      sendJson(res, 200, wocTxJson(ledger, txEntry(ledger, p.txid)))
    }),
    route('GET', '/tx/(?<txid>[^/]+)/hex', 'woc.txHex', (req, res, p) => {
      sendText(res, 200, txEntry(ledger, p.txid).hex)
    }),
    route('GET', '/tx/(?<txid>[^/]+)/raw', 'woc.txRaw', (req, res, p) => {
      const raw = Buffer.from(txEntry(ledger, p.txid).tx.raw)
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': raw.length })
      res.end(raw)
    }),
    // The spending input of an output; 404 while it is unspent, 400 for an
    // unknown transaction or output.
    route('GET', '/tx/(?<txid>[^/]+)/(?<vout>\\d+)/spent', 'woc.spent', (req, res, p) => {
      const entry = isTxid(p.txid) ? ledger.tx(p.txid.toLowerCase()) : undefined
      const out = entry ? ledger.output(entry.txid, Number(p.vout)) : undefined
      if (!out) throw new HttpError(400, 'Bad Request')
      if (out.spentBy === null) throw new HttpError(404, 'Not Found')
      const spender = ledger.tx(out.spentBy)
      const vin = spender.tx.inputs.findIndex(i => i.prevTxid === out.txid && i.vout === out.vout)
      sendJson(res, 200, { txid: out.spentBy, vin, status: spender.block ? 'confirmed' : 'unconfirmed' })
    }),
    route('POST', '/txs', 'woc.txs', async (req, res) => {
      const body = await readJson(req, () => new HttpError(400, 'Bad Request'))
      const txids = body?.txids
      if (!Array.isArray(txids) || txids.some(t => typeof t !== 'string')) throw new HttpError(400, 'Bad Request')
      if (txids.length > MAX_BULK) throw new HttpError(400, `Max ${MAX_BULK} txids allowed`)
      sendJson(res, 200, txids.map(txid => {
        const entry = isTxid(txid) ? ledger.tx(txid.toLowerCase()) : undefined
        return entry ? wocTxJson(ledger, entry) : { txid, error: 'unknown' }
      }))
    }),
    route('POST', '/tx/raw', 'woc.broadcast', async (req, res) => {
      const body = await readJson(req, () => new HttpError(400, 'unexpected response code 500: TX decode failed'))
      const result = ledger.submit(typeof body?.txhex === 'string' ? body.txhex : '', 'woc')
      if (!result.ok) throw new HttpError(400, `unexpected response code 500: ${nodeRejectText(result.verdict)}`)
      sendText(res, 200, `${JSON.stringify(result.entry.txid)}\n`, 'application/json; charset=utf-8')
    }),
    route('GET', `/address/${addr}/balance`, 'woc.balance', (req, res, p) => {
      checkedAddress(p.address)
      sendJson(res, 200, ledger.balanceOf(p.address))
    }),
    route('POST', '/addresses/balance', 'woc.balances', async (req, res) => {
      const body = await readJson(req, () => new HttpError(400, 'Bad Request'))
      const addresses = body?.addresses
      if (!Array.isArray(addresses) || addresses.some(a => typeof a !== 'string')) throw new HttpError(400, 'Bad Request')
      if (addresses.length > MAX_BULK) throw new HttpError(400, `Max ${MAX_BULK} addresses allowed`)
      sendJson(res, 200, addresses.map(address => hash160FromAddress(address) === null
        ? { address, balance: { confirmed: 0, unconfirmed: 0 }, error: 'Invalid address' }
        : { address, balance: ledger.balanceOf(address), error: '' }))
    }),
    route('GET', `/address/${addr}/unspent`, 'woc.unspent', (req, res, p) => {
      checkedAddress(p.address)
      // The older flat listing: coins not spent, in the mempool or in a block.
      const coins = ledger.unspentOf(p.address).filter(c => !c.spentInMempool)
      sendJson(res, 200, coins.map(c => {
        const { height, tx_pos: txPos, tx_hash: txHash, value } = utxoJson(ledger, c)
        return { height, tx_pos: txPos, tx_hash: txHash, value }
      }))
    }),
    route('GET', `/address/${addr}/unspent/all`, 'woc.unspentAll', (req, res, p, url) => {
      const hash = checkedAddress(p.address)
      const coins = ledger.unspentOf(p.address).sort((a, b) => Number(b.confirmed) - Number(a.confirmed))
      const { items, next } = page(coins.map(c => utxoJson(ledger, c)), url, config, config.pageSize)
      sendJson(res, 200, listing(p.address, hash, items, next))
    }),
    route('GET', `/address/${addr}/history`, 'woc.history', (req, res, p) => {
      checkedAddress(p.address)
      const entries = [...historyOf(ledger, p.address, true), ...historyOf(ledger, p.address, false)]
      sendJson(res, 200, entries.map(e => ({ tx_hash: e.txid, height: e.block ? e.block.height : 0 })))
    })
  ]
}
