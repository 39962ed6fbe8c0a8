// The 1Sat Ordinals API (base "/ordinals/api"): an address's unspent txos, each
// with its origin and ordinal data when the output carries an inscription
// envelope; and its unspent BSV-20 token outputs (none: the fake mints no tokens).
import { createHash } from 'node:crypto'
import { HttpError, sendJson } from '../lib/http.mjs'
import { hash160FromAddress, inscriptionOf } from '../lib/script.mjs'

function inscriptionData (script) {
  const insc = inscriptionOf(script)
  if (insc === null) return null
  const file = {
    hash: createHash('sha256').update(insc.content).digest('base64'),
    size: insc.content.length,
    type: insc.contentType
  }
  const data = { insc: { file } }
  if (insc.contentType.startsWith('text/')) data.insc.text = Buffer.from(insc.content).toString('utf8')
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
    spend: '',
    origin: data === null ? null : { outpoint, data, num: 0 },
    data: data ?? {}
  }
}

function checkedAddress (address) {
  if (hash160FromAddress(address) === null) throw new HttpError(400, { error: 'invalid address' })
}

export function ordinalsRoutes ({ ledger }) {
  return [
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/txos\/address\/(?<address>[^/]+)\/unspent$/,
      name: 'ordinals.txos',
      handle: (req, res, p, url) => {
        checkedAddress(p.address)
        const coins = ledger.unspentOf(p.address).filter(c => !c.spentInMempool)
        let txos = coins.map(c => txoJson(ledger, c))
        const offset = Number.parseInt(url.searchParams.get('offset') ?? '0', 10) || 0
        const limit = Number.parseInt(url.searchParams.get('limit') ?? '', 10)
        txos = txos.slice(offset, Number.isFinite(limit) ? offset + limit : undefined)
        sendJson(res, 200, txos)
      }
    },
    {
      method: 'GET',
      pattern: /^\/ordinals\/api\/bsv20\/(?<address>[^/]+)\/unspent$/,
      name: 'ordinals.bsv20',
      handle: (req, res, p) => {
        checkedAddress(p.address)
        sendJson(res, 200, [])
      }
    }
  ]
}
