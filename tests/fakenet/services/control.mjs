// The control API for tests, under "/__control/" (a path no real service
// uses; these requests are neither counted nor faulted). Bodies and answers
// are JSON; a bad request answers 400 {"error"}.
import { HttpError, readBody, sendJson } from '../lib/http.mjs'
import { isHex, isTxid } from '../lib/rawtx.mjs'
import { mutationProblem } from '../lib/mutation.mjs'
import { hash160FromAddress, opReturnPushes } from '../lib/script.mjs'
import { nodeRejectText } from '../lib/validation.mjs'
import { ARC_TX_STATUSES, LATER_REFUSALS, NOT_HELD } from './arc.mjs'

const bad = message => new HttpError(400, { error: message })

// The JSON body; an empty body reads as {}.
async function readBodyJson (req) {
  const text = (await readBody(req)).toString('utf8')
  if (text.trim() === '') return {}
  try {
    const value = JSON.parse(text)
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) return value
  } catch {}
  throw bad('body must be a JSON object')
}

function isCount (n, min = 0) {
  return Number.isSafeInteger(n) && n >= min
}

export function normaliseHandle (handle) {
  return handle.trim().replace(/^@/, '').split('@')[0].trim().toLowerCase()
}

function txView (ledger, entry) {
  return {
    txid: entry.txid,
    hex: entry.hex,
    source: entry.source,
    confirmed: entry.block !== null,
    height: entry.block?.height ?? 0,
    time: entry.time,
    outputs: entry.tx.outputs.map((out, vout) => {
      const coin = ledger.output(entry.txid, vout)
      const pushes = opReturnPushes(out.script)
      return {
        vout,
        satoshis: Number(out.satoshis),
        address: coin.address,
        spentBy: coin.spentBy,
        opReturn: pushes === null ? null : pushes.map(p => Buffer.from(p).toString('utf8'))
      }
    })
  }
}

// `app` gives world(), counts, faults, feed, config and reset().
export function controlRoutes (app) {
  const route = (method, path, handle) => ({ method, pattern: new RegExp(`^/__control${path}$`), name: null, handle })
  const ledger = () => app.world().ledger

  return [
    route('GET', '/health', (req, res) => sendJson(res, 200, { ok: true })),

    route('POST', '/fund', async (req, res) => {
      const { address, sats, confirm } = await readBodyJson(req)
      if (hash160FromAddress(address) === null) throw bad('address must be a mainnet P2PKH address')
      if (!isCount(sats, 1)) throw bad('sats must be a positive integer')
      const funded = await app.world().faucet.fund(address, sats)
      if (confirm === true) ledger().mine()
      sendJson(res, 200, funded)
    }),

    route('POST', '/confirm', async (req, res) => {
      const { time } = await readBodyJson(req)
      if (time !== undefined && !isCount(time)) throw bad('time must be Unix seconds')
      const block = ledger().mine(time)
      sendJson(res, 200, { height: block.height, hash: block.hash, time: block.time, txids: block.txids })
    }),

    route('POST', '/inject', async (req, res) => {
      const { hex } = await readBodyJson(req)
      if (typeof hex !== 'string' || !isHex(hex)) throw bad('hex must be a transaction in hex')
      const result = ledger().submit(hex, 'inject')
      if (!result.ok) {
        const v = result.verdict
        return sendJson(res, 422, { error: v.code, message: nodeRejectText(v), txid: v.txid ?? null })
      }
      sendJson(res, 200, { txid: result.entry.txid })
    }),

    route('POST', '/pki', async (req, res) => {
      const { handle, pubkey } = await readBodyJson(req)
      if (typeof handle !== 'string' || normaliseHandle(handle) === '') throw bad('handle required')
      const pki = app.world().pki
      if (pubkey === null || pubkey === '') {
        pki.delete(normaliseHandle(handle))
      } else {
        if (typeof pubkey !== 'string' || !isHex(pubkey) || ![66, 130].includes(pubkey.length)) {
          throw bad('pubkey must be a public key in hex (33 or 65 bytes)')
        }
        pki.set(normaliseHandle(handle), pubkey.toLowerCase())
      }
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/fail', async (req, res) => {
      const { route: target, status = 0, delayMs = 0, count = 1, body, handled = false } = await readBodyJson(req)
      if (typeof target !== 'string' || target === '') throw bad('route must be a route name or a path prefix')
      if (status !== 0 && !(isCount(status) && status >= 100 && status <= 599)) throw bad('status must be an HTTP status')
      if (!isCount(delayMs) || !isCount(count, 1)) throw bad('delayMs and count must be counts')
      if (status === 0 && delayMs === 0) throw bad('give a status, a delay or both')
      if (body !== undefined && typeof body !== 'string') throw bad('body must be text')
      if (typeof handled !== 'boolean' || (handled && status === 0)) throw bad('handled needs a status')
      app.faults.add({ route: target, status, delayMs, count, body, handled })
      sendJson(res, 200, { ok: true })
    }),

    // The status ARC's GET /v1/tx/{txid} answers for one txid; a null
    // txStatus goes back to the ledger's own answer.
    route('POST', '/arc/status', async (req, res) => {
      const { txid, txStatus, extraInfo = '' } = await readBodyJson(req)
      if (!isTxid(txid)) throw bad('txid must be 64 hex digits')
      if (txStatus !== null && (typeof txStatus !== 'string' || txStatus === '')) throw bad('txStatus must be a text or null')
      if (typeof extraInfo !== 'string') throw bad('extraInfo must be text')
      const statuses = app.world().arcStatuses
      if (txStatus === null) statuses.delete(txid.toLowerCase())
      else statuses.set(txid.toLowerCase(), { txStatus, extraInfo })
      sendJson(res, 200, { ok: true })
    }),

    // The txStatus (and extraInfo) the next ARC broadcasts answer, one queued
    // entry per broadcast. A status under which ARC holds the transaction lets
    // it into the ledger (a refused one is refused as usual); UNKNOWN, REJECTED
    // and DOUBLE_SPEND_ATTEMPTED leave the ledger untouched. With `later` (a
    // refusal) the held status is answered, the transaction stays out of the
    // ledger, and ARC's status for it is that refusal from then on.
    route('POST', '/arc/next-status', async (req, res) => {
      const { txStatus, extraInfo = '', count = 1, later = null } = await readBodyJson(req)
      if (!ARC_TX_STATUSES.includes(txStatus)) throw bad(`txStatus must be one of ${ARC_TX_STATUSES.join(', ')}`)
      if (typeof extraInfo !== 'string') throw bad('extraInfo must be text')
      if (!isCount(count, 1)) throw bad('count must be a positive count')
      if (later !== null && !LATER_REFUSALS.includes(later)) throw bad(`later must be one of ${LATER_REFUSALS.join(', ')}`)
      if (later !== null && NOT_HELD.has(txStatus)) throw bad('later follows a status under which ARC holds the transaction')
      const queue = app.world().arcNextStatuses
      for (let i = 0; i < count; i++) queue.push({ txStatus, extraInfo, later })
      sendJson(res, 200, { ok: true, queued: queue.length })
    }),

    route('GET', '/counts', (req, res) => sendJson(res, 200, app.counts.snapshot())),

    route('POST', '/reset', async (req, res) => {
      const { scope = 'all' } = await readBodyJson(req)
      if (scope !== 'all' && scope !== 'requests') throw bad('scope must be "all" or "requests"')
      app.reset(scope)
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/subscription', async (req, res) => {
      const { id, addresses = [], all = false } = await readBodyJson(req)
      if (typeof id !== 'string' || id === '') throw bad('id required')
      if (!Array.isArray(addresses) || addresses.some(a => hash160FromAddress(a) === null)) {
        throw bad('addresses must be mainnet P2PKH addresses')
      }
      app.world().subscriptions.set(id, { addresses: new Set(addresses), all: all === true })
      sendJson(res, 200, { ok: true })
    }),

    route('GET', '/tx/(?<txid>[^/]+)', (req, res, p) => {
      const entry = isTxid(p.txid) ? ledger().tx(p.txid.toLowerCase()) : undefined
      if (!entry) throw new HttpError(404, { error: 'unknown txid' })
      sendJson(res, 200, txView(ledger(), entry))
    }),

    // Transactions oldest first, optionally only those touching an address or
    // carrying an OP_RETURN push that contains a text.
    route('GET', '/txs', (req, res, p, url) => {
      const address = url.searchParams.get('address')
      const contains = url.searchParams.get('contains')
      const l = ledger()
      let entries = [...l.txs.values()].sort((a, b) => a.seq - b.seq)
      if (address !== null) entries = entries.filter(e => e.addresses.includes(address))
      if (contains !== null) {
        const hits = new Set(l.opReturns()
          .filter(o => o.pushes.some(push => Buffer.from(push).toString('utf8').includes(contains)))
          .map(o => o.txid))
        entries = entries.filter(e => hits.has(e.txid))
      }
      sendJson(res, 200, entries.map(e => txView(l, e)))
    }),

    route('GET', '/feed', (req, res) => sendJson(res, 200, { connections: app.feed.snapshot() })),

    route('POST', '/feed/drop', (req, res) => {
      app.feed.dropAll()
      sendJson(res, 200, { ok: true })
    }),

    // {"text"} as one message, or {"raw"} hex bytes outside the framing.
    route('POST', '/feed/send', async (req, res) => {
      const { text, raw } = await readBodyJson(req)
      if (typeof text === 'string') app.feed.sendAll(text)
      else if (typeof raw === 'string' && isHex(raw)) app.feed.writeRawAll(Buffer.from(raw, 'hex'))
      else throw bad('give text, or raw bytes in hex')
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/feed/silence', (req, res) => {
      app.feed.silenceAll()
      sendJson(res, 200, { ok: true })
    }),

    // Mempool transactions of the addresses stay out of their listings for
    // delayMs after acceptance (0 lifts it); the live feed is not delayed.
    route('POST', '/listing-delay', async (req, res) => {
      const { addresses, delayMs } = await readBodyJson(req)
      if (!Array.isArray(addresses) || addresses.some(a => hash160FromAddress(a) === null)) {
        throw bad('addresses must be mainnet P2PKH addresses')
      }
      if (!isCount(delayMs)) throw bad('delayMs must be a count')
      for (const a of addresses) ledger().listingDelays.set(a, delayMs)
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/tokens/expire', (req, res) => {
      app.world().tokens.expireAll()
      sendJson(res, 200, { ok: true })
    }),

    // Recording of the fake's own answers (before any mutation) while a
    // command runs: start clears the record, stop gives it.
    route('POST', '/capture/start', (req, res) => {
      app.taps.startCapture()
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/capture/stop', (req, res) => sendJson(res, 200, { answers: app.taps.stopCapture() })),

    // From now on every answer of the route (at the path, when given) is
    // changed so; the first registered rule that matches a request applies.
    route('POST', '/mutation', async (req, res) => {
      const rule = await readBodyJson(req)
      const problem = mutationProblem(rule)
      if (problem !== null) throw bad(problem)
      app.taps.add(rule)
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/mutation/clear', (req, res) => {
      app.taps.clear()
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/world/save', async (req, res) => {
      const { name } = await readBodyJson(req)
      if (typeof name !== 'string' || name === '') throw bad('name required')
      app.saveWorld(name)
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/world/restore', async (req, res) => {
      const { name } = await readBodyJson(req)
      if (typeof name !== 'string' || !app.restoreWorld(name)) throw bad('no world saved under that name')
      sendJson(res, 200, { ok: true })
    }),

    route('POST', '/config', async (req, res) => {
      const changes = await readBodyJson(req)
      const limits = { pageSize: 1, pingMs: 50, minFeePerKb: 0 }
      for (const [key, value] of Object.entries(changes ?? {})) {
        if (!(key in limits) || !isCount(value, limits[key])) throw bad(`unknown or bad setting "${key}"`)
      }
      Object.assign(app.config, changes)
      app.world().ledger.minFeePerKb = app.config.minFeePerKb
      sendJson(res, 200, { ...app.config })
    })
  ]
}
