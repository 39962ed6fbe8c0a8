// The operator's service host (origin "/operator"): the transaction submit
// "/oi/submit", the index ("/oi/oracle/<kind word or address>/txids" split
// into zeroconf and confirmed, "/oi/tx/<txid>" in WhatsOnChain's shape) and
// the identity-key lookup "/api/bsvalias/id/<alias>@<domain>"; one output's
// spent state "/oi/tx/<txid>/vout/<n>" ({"spent","address"}).
import { HttpError, readJson, sendJson } from '../lib/http.mjs'
import { isTxid } from '../lib/rawtx.mjs'
import { wocTxJson } from '../lib/txjson.mjs'
import { nodeRejectText } from '../lib/validation.mjs'

const MAX_OFFSET = 100_000

function parseCount (text, fallback) {
  const n = Number.parseInt(text ?? '', 10)
  return Number.isFinite(n) && n >= 0 ? n : fallback
}

// Txids touching any of the addresses, mempool first then by block, newest first.
function indexTxids (ledger, addresses, kind) {
  const entries = new Map()
  for (const address of addresses) {
    for (const txid of ledger.txidsOf(address)) entries.set(txid, ledger.tx(txid))
  }
  const wanted = [...entries.values()].filter(e =>
    kind === 'zeroconf' ? e.block === null : kind === 'confirmed' ? e.block !== null : true)
  const rank = e => (e.block === null ? Number.MAX_SAFE_INTEGER : e.block.height)
  return wanted.sort((a, b) => rank(b) - rank(a) || b.seq - a.seq).map(e => e.txid)
}

export function operatorRoutes ({ ledger, config, kinds, pki, domain }) {
  return [
    {
      method: 'POST',
      pattern: /^\/operator\/oi\/submit$/,
      name: 'operator.submit',
      handle: async (req, res) => {
        const body = await readJson(req, () => new HttpError(400, { ok: false, error: 'body must be JSON {"txhex": ...}' }))
        if (typeof body?.txhex !== 'string') throw new HttpError(400, { ok: false, error: 'txhex required' })
        const result = ledger.submit(body.txhex, 'operator')
        if (!result.ok) return sendJson(res, 200, { ok: false, error: nodeRejectText(result.verdict), txid: result.verdict.txid ?? null })
        sendJson(res, 200, { ok: true, txid: result.entry.txid })
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/oi\/oracle\/(?<q>[^/]+)\/txids$/,
      name: 'operator.oracleTxids',
      handle: (req, res, p, url) => {
        const kind = url.searchParams.get('kind') ?? ''
        if (kind !== '' && kind !== 'zeroconf' && kind !== 'confirmed') throw new HttpError(400, { error: 'kind must be zeroconf or confirmed' })
        const limit = Math.min(parseCount(url.searchParams.get('limit'), 2000), config.pageSize)
        const offset = parseCount(url.searchParams.get('offset'), 0)
        if (offset >= MAX_OFFSET) throw new HttpError(400, { error: 'offset too large' })
        const q = p.q
        const txids = indexTxids(ledger, kinds[q] ?? [q], kind)
        sendJson(res, 200, { txids: txids.slice(offset, offset + limit) })
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/oi\/tx\/(?<txid>[^/]+)\/vout\/(?<vout>\d+)$/,
      name: 'operator.oracleVout',
      handle: (req, res, p) => {
        const out = isTxid(p.txid) ? ledger.output(p.txid.toLowerCase(), Number(p.vout)) : undefined
        if (!out) throw new HttpError(404, { error: 'not found' })
        sendJson(res, 200, { spent: out.spentBy !== null, address: out.address ?? '', satoshis: Number(out.satoshis) })
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/oi\/tx\/(?<txid>[^/]+)$/,
      name: 'operator.oracleTx',
      handle: (req, res, p) => {
        const entry = isTxid(p.txid) ? ledger.tx(p.txid.toLowerCase()) : undefined
        if (!entry) throw new HttpError(404, { error: 'not found' })
        sendJson(res, 200, wocTxJson(ledger, entry))
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/api\/bsvalias\/id\/(?<paymail>[^/]+)$/,
      name: 'operator.pki',
      handle: (req, res, p) => {
        const paymail = p.paymail.trim()
        const at = paymail.indexOf('@')
        if (at <= 0 || at === paymail.length - 1) throw new HttpError(400, { error: 'paymail required' })
        const alias = paymail.slice(0, at).toLowerCase()
        if (paymail.slice(at + 1).toLowerCase() !== domain) throw new HttpError(404, { error: 'unknown paymail host' })
        const pubkey = pki.get(alias)
        if (!pubkey) throw new HttpError(404, { error: 'unknown handle' })
        sendJson(res, 200, { bsvalias: '1.0', handle: `${alias}@${domain}`, pubkey })
      }
    }
  ]
}
