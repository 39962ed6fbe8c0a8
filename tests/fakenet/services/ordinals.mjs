// The 1Sat Ordinals API (base "/ordinals/api"): an address's unspent txos, each
// with its origin and ordinal data when the output carries an inscription
// envelope; its unspent BSV-20 token outputs (outputs whose inscription is a
// BSV-20 JSON body); one txo by outpoint, "spend" naming the txid that spent
// it; a token's description by id; and inscription content by outpoint under
// "/ordinals/content/" and "/ordinals/api/files/inscriptions/".
import { createHash } from 'node:crypto'
import { HttpError, sendJson } from '../lib/http.mjs'
import { isTxid } from '../lib/rawtx.mjs'
import { hash160FromAddress, inscriptionOf, MAP_PREFIX, mapOf, p2pkhScript } from '../lib/script.mjs'

function pushOf (bytes) {
  if (bytes.length <= 75) return [bytes.length, ...bytes]
  if (bytes.length <= 255) return [0x4c, bytes.length, ...bytes]
  return [0x4d, bytes.length & 0xff, bytes.length >> 8, ...bytes]
}

// An output script as 1Sat inscriptions are held: the owner's P2PKH lock, then
// the envelope with a content type and a body. Tests build inscriptions with it.
export function inscriptionScript (address, contentType, body) {
  const hash160 = hash160FromAddress(address)
  if (hash160 === null) throw new Error('inscriptionScript: not a P2PKH address')
  const utf8 = text => Array.from(Buffer.from(text, 'utf8'))
  const envelope = [0x00, 0x63, ...pushOf(utf8('ord')), 0x51, ...pushOf(utf8(contentType)),
    0x00, ...pushOf(utf8(body)), 0x68]
  return Uint8Array.from([...p2pkhScript(hash160), ...envelope])
}

// An output held as 1Sat ordinals hold MAP data: the owner's P2PKH lock, then
// OP_RETURN <MAP prefix> SET and the fields. Tests build MAP-tagged outputs with it.
export function mapScript (address, fields) {
  const hash160 = hash160FromAddress(address)
  if (hash160 === null) throw new Error('mapScript: not a P2PKH address')
  const utf8 = text => Array.from(Buffer.from(text, 'utf8'))
  const pushes = [MAP_PREFIX, 'SET', ...Object.entries(fields).flat()].flatMap(t => pushOf(utf8(t)))
  return Uint8Array.from([...p2pkhScript(hash160), 0x6a, ...pushes])
}

// The index's ordinal data of an output: its inscription ("insc") and its
// MAP fields ("map"), or null when it has neither.
function inscriptionData (script) {
  const insc = inscriptionOf(script)
  const map = mapOf(script)
  if (insc === null && map === null) return null
  const data = {}
  if (insc !== null) {
    const file = {
      hash: createHash('sha256').update(insc.content).digest('base64'),
      size: insc.content.length,
      type: insc.contentType
    }
    data.insc = { file }
    if (insc.contentType.startsWith('text/')) data.insc.text = Buffer.from(insc.content).toString('utf8')
  }
  if (map !== null) data.map = map
  return data
}

function txoJson (ledger, coin) {
  const outpoint = `${coin.txid}_${coin.vout}`
  const data = inscriptionData(coin.script)
  const block = ledger.tx(coin.txid).block
  return {
    outpoint,
    txid: coin.txid,
    vout: coin.vout,
    satoshis: Number(coin.satoshis),
    accSats: 0,
    height: block?.height ?? 0,
    idx: block?.index ?? 0,
    owner: coin.address,
    spend: coin.spentBy ?? '',
    origin: data === null ? null : { outpoint, data, num: 0 },
    data: data ?? {}
  }
}

// The parsed BSV-20 body of an inscription, or null.
function bsv20Body (insc) {
  if (insc === null) return null
  try {
    const body = JSON.parse(Buffer.from(insc.content).toString('utf8'))
    return body !== null && typeof body === 'object' && body.p === 'bsv-20' ? body : null
  } catch {
    return null
  }
}

function tokenId (body, outpoint) {
  if (typeof body.id === 'string') return body.id
  return body.op === 'deploy' || body.op === 'deploy+mint' ? outpoint : ''
}

function bsv20Json (coin, body) {
  const outpoint = `${coin.txid}_${coin.vout}`
  const entry = {
    txid: coin.txid,
    vout: coin.vout,
    outpoint,
    owner: coin.address,
    script: Buffer.from(coin.script).toString('base64'),
    spend: '',
    op: body.op ?? '',
    id: tokenId(body, outpoint),
    amt: typeof body.amt === 'string' ? body.amt : String(body.amt ?? ''),
    status: 1
  }
  if (body.dec !== undefined) entry.dec = Number(body.dec)
  return entry
}

// The ledger output that an id "txid_vout" names, or null.
function outputById (ledger, id) {
  const m = /^(?<txid>[0-9a-fA-F]{64})_(?<vout>\d+)$/.exec(id)
  if (m === null || !isTxid(m.groups.txid)) return null
  return ledger.output(m.groups.txid.toLowerCase(), Number(m.groups.vout)) ?? null
}

function sendContent (ledger, id, res) {
  const out = outputById(ledger, id)
  const insc = out === null ? null : inscriptionOf(out.script)
  if (insc === null) throw new HttpError(404, { error: 'not-found' })
  const body = Buffer.from(insc.content)
  res.writeHead(200, { 'content-type': insc.contentType || 'application/octet-stream', 'content-length': body.length })
  res.end(body)
}

function checkedAddress (address) {
  if (hash160FromAddress(address) === null) throw new HttpError(400, { error: 'invalid address' })
}

// The index's paging of an address list: `limit` rows (100 when not given)
// from `offset` (0 when not given).
export const DEFAULT_PAGE_LIMIT = 100

function pageOf (rows, url) {
  const limit = Number.parseInt(url.searchParams.get('limit') ?? '', 10)
  const offset = Number.parseInt(url.searchParams.get('offset') ?? '', 10)
  const from = Number.isFinite(offset) && offset > 0 ? offset : 0
  const count = Number.isFinite(limit) && limit >= 0 ? limit : DEFAULT_PAGE_LIMIT
  return rows.slice(from, from + count)
}

// The BSV-20 body of a coin's inscription when it carries an amount, or null.
function tokenBodyOf (coin) {
  const body = bsv20Body(inscriptionOf(coin.script))
  return body !== null && body.amt !== undefined ? body : null
}

export function ordinalsRoutes ({ ledger }) {
  return [
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/txos\/address\/(?<address>[^/]+)\/unspent$/,
      name: 'ordinals.txos',
      handle: (req, res, p, url) => {
        checkedAddress(p.address)
        // BSV-20 outputs are left out unless the request asks for them.
        const withTokens = url.searchParams.get('bsv20') === 'true'
        const coins = ledger.unspentOf(p.address)
          .filter(c => !c.spentInMempool && (withTokens || tokenBodyOf(c) === null))
        sendJson(res, 200, pageOf(coins, url).map(c => txoJson(ledger, c)))
      }
    },
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/spends\/(?<id>[0-9a-fA-F]{64}_\d+)$/,
      name: 'ordinals.spends',
      handle: (req, res, p) => {
        const out = outputById(ledger, p.id)
        if (out === null || out.spentBy === null) throw new HttpError(404, { error: 'not-found' })
        sendJson(res, 200, out.spentBy)
      }
    },
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/txos\/(?<id>[0-9a-fA-F]{64}_\d+)$/,
      name: 'ordinals.txo',
      handle: (req, res, p) => {
        const out = outputById(ledger, p.id)
        if (out === null) throw new HttpError(404, { error: 'not-found' })
        sendJson(res, 200, txoJson(ledger, out))
      }
    },
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/bsv20\/(?<address>[^/]+)\/unspent$/,
      name: 'ordinals.bsv20',
      handle: (req, res, p, url) => {
        checkedAddress(p.address)
        const tokens = []
        for (const coin of ledger.unspentOf(p.address).filter(c => !c.spentInMempool)) {
          const body = tokenBodyOf(coin)
          if (body !== null) tokens.push(bsv20Json(coin, body))
        }
        sendJson(res, 200, pageOf(tokens, url))
      }
    },
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/bsv20\/id\/(?<id>[^/]+)$/,
      name: 'ordinals.bsv20Id',
      handle: (req, res, p) => {
        const out = outputById(ledger, p.id)
        const body = out === null ? null : bsv20Body(inscriptionOf(out.script))
        if (body === null || !['deploy', 'deploy+mint'].includes(body.op)) throw new HttpError(404, { error: 'not-found' })
        const info = { id: p.id, sym: body.sym ?? '', tick: body.tick ?? '', icon: body.icon ?? '', dec: Number(body.dec ?? 0) }
        if (body.name !== undefined) info.name = body.name
        sendJson(res, 200, info)
      }
    },
    {
      method: 'GET',
      pattern: /^\/ordinals\/content\/(?<id>[^/]+)$/,
      name: 'ordinals.content',
      handle: (req, res, p) => sendContent(ledger, p.id, res)
    },
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/files\/inscriptions\/(?<id>[^/]+)$/,
      name: 'ordinals.files',
      handle: (req, res, p) => sendContent(ledger, p.id, res)
    }
  ]
}
