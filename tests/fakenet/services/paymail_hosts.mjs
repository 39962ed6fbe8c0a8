// Paymail on the fake network:
// - the operator's paymail routes (origin "/operator"): the signed claim
//   POST /api/paymail/claim, checked with @bsv/sdk and recorded with its keys,
//   so that the PKI, address and public-profile routes answer for the name
//   from then on; the quota/role route GET /api/paymail/quota/{pubkey};
// - foreign paymail hosts ("*.paymail.test", served over HTTPS with a
//   certificate of the fake's test CA on a port of their own): the capability
//   document, the P2P and basic destinations and the receive-transaction
//   route, each answering per host as a test configured it;
// - a stand-in for the local paymail host (HTTPS with a self-signed
//   certificate for 127.0.0.1): its address and public-profile routes.
import { BigNumber, BSM, PublicKey, Signature, Utils } from '@bsv/sdk'
import { keyFromSeed } from '../lib/faucet.mjs'
import { HttpError, readBody, readJson, sendJson } from '../lib/http.mjs'
import { p2pkhScript, hash160FromAddress } from '../lib/script.mjs'
import { receiveTransaction } from './paymail.mjs'

export class PaymailWorld {
  constructor () {
    this.names = new Map() // operator: lower-case alias -> {pubkey, address, ordAddress, avatar, ord}
    this.roles = new Map() // operator: lower-case identity key -> role text
    this.architects = [] // operator: the published architect keys
    this.claims = [] // every claim POST: {text, body, verdict}
    this.localNames = new Map() // local stand-in: alias -> {address, avatar, ord, ordAddress}
    this.foreignHosts = new Map() // host name -> {document, p2p, basic, docStatus, p2pOutputs}
    this.foreignRequests = [] // {host, route, path, body}
  }
}

const FOREIGN_CAPABILITIES = host => ({
  bsvalias: '1.0',
  capabilities: {
    '2a40af698840': `https://${host}/p2p/{alias}@{domain.tld}`,
    paymentDestination: `https://${host}/basic/{alias}@{domain.tld}`,
    '5f1323cddf31': `https://${host}/receive/{alias}@{domain.tld}`
  }
})

// The address a foreign host pays a paymail to unless a test says otherwise.
export function foreignAddress (paymail) {
  return keyFromSeed(`vn-fakenet foreign ${paymail.toLowerCase()}`).toAddress()
}

function scriptHex (address) {
  return Buffer.from(p2pkhScript(hash160FromAddress(address))).toString('hex')
}

function splitPaymail (text, domain) {
  const at = text.indexOf('@')
  if (at <= 0 || at === text.length - 1) throw new HttpError(400, { error: 'paymail required' })
  if (domain && text.slice(at + 1).toLowerCase() !== domain) throw new HttpError(404, { error: 'unknown paymail host' })
  return { alias: text.slice(0, at).trim().toLowerCase(), domain: text.slice(at + 1).toLowerCase() }
}

// The text the wallet signs for a claim, rebuilt from the body.
export function claimMessage (b) {
  const hasBn = Boolean(b.bnPub) && Boolean(b.bnAddress)
  let text = `VN-PAYMAIL-CLAIM|${b.alias}|${b.pubkey}|${b.address}|${b.avatar}|`
  if (hasBn) text += `${b.ordAddress ?? ''}|${b.bnPub}|${b.bnAddress}|`
  else if (b.ordAddress) text += `${b.ordAddress}|`
  return text + String(b.ts)
}

// The 64-byte (r, s) Base64 signature of the claim text by `pubkey`.
function claimSignatureValid (body) {
  try {
    const raw = Buffer.from(body.sig, 'base64')
    if (raw.length !== 64) return false
    const sig = new Signature(new BigNumber(raw.subarray(0, 32).toString('hex'), 16),
      new BigNumber(raw.subarray(32).toString('hex'), 16))
    return BSM.verify(Utils.toArray(claimMessage(body), 'utf8'), sig, PublicKey.fromString(body.pubkey))
  } catch {
    return false
  }
}

function isText (v) { return typeof v === 'string' }

export function operatorPaymailRoutes ({ paymailWorld: pw, pki, domain }) {
  const nameOf = paymail => {
    const { alias } = splitPaymail(paymail, domain)
    const name = pw.names.get(alias)
    if (!name) throw new HttpError(404, { error: 'unknown handle' })
    return { alias, name }
  }
  return [
    {
      method: 'POST',
      pattern: /^\/operator\/api\/paymail\/claim$/,
      name: 'operator.claim',
      handle: async (req, res) => {
        const text = (await readBody(req)).toString('utf8')
        let body = null
        try { body = JSON.parse(text) } catch {}
        const shaped = body && ['alias', 'pubkey', 'address', 'avatar', 'sig'].every(k => isText(body[k])) &&
          Number.isSafeInteger(body.ts)
        const verdict = !shaped ? 'bad claim' : !claimSignatureValid(body) ? 'bad signature' : 'ok'
        pw.claims.push({ text, body, verdict })
        if (verdict !== 'ok') throw new HttpError(400, { error: verdict })
        const alias = body.alias.toLowerCase()
        const held = pw.names.get(alias)
        if (held && held.pubkey.toLowerCase() !== body.pubkey.toLowerCase()) {
          throw new HttpError(400, { error: `${alias}@${domain} is already taken` })
        }
        pw.names.set(alias, {
          pubkey: body.pubkey,
          address: body.address,
          ordAddress: body.ordAddress ?? '',
          avatar: body.avatar,
          ord: ''
        })
        pki.set(alias, body.pubkey)
        sendJson(res, 200, { ok: true, paymail: `${alias}@${domain}` })
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/api\/paymail\/quota\/(?<pubkey>[^/]+)$/,
      name: 'operator.quota',
      handle: (req, res, p) => {
        const key = p.pubkey.toLowerCase()
        const used = [...pw.names.values()].filter(n => n.pubkey.toLowerCase() === key).length
        const role = pw.roles.get(key)
        const answer = { domain, used, limit: role === 'architect' ? -1 : role === 'dev' ? 20 : 10 }
        if (role !== undefined) answer.role = role
        sendJson(res, 200, answer)
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/api\/bsvalias\/address\/(?<paymail>[^/]+)$/,
      name: 'operator.address',
      handle: (req, res, p) => {
        const { alias, name } = nameOf(p.paymail)
        const answer = { address: name.address, handle: `${alias}@${domain}` }
        if (name.ordAddress) answer.ordAddress = name.ordAddress
        sendJson(res, 200, answer)
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/api\/bsvalias\/public-profile\/(?<paymail>[^/]+)$/,
      name: 'operator.profile',
      handle: (req, res, p) => {
        const { alias, name } = nameOf(p.paymail)
        const answer = { avatar: name.avatar ?? '', name: alias, paymail: `${alias}@${domain}` }
        if (name.ord) answer.ord = name.ord
        if (name.ordAddress) answer.ordAddress = name.ordAddress
        sendJson(res, 200, answer)
      }
    },
    {
      method: 'GET',
      pattern: /^\/operator\/api\/paymail\/architects$/,
      name: 'operator.architects',
      handle: (req, res) => sendJson(res, 200, { pubkeys: pw.architects })
    }
  ]
}

// The P2P outputs of a host that splits a payment over `count` addresses, as
// the P2P destination protocol allows: equal parts, the remainder on the last;
// the first output pays the paymail's own address. An amount too small to
// split is one output.
function splitOutputs (paymail, satoshis, count) {
  const n = Number.isSafeInteger(satoshis) && satoshis >= count ? count : 1
  const part = Math.floor(satoshis / n)
  return Array.from({ length: n }, (_, i) => ({
    script: scriptHex(foreignAddress(i === 0 ? paymail : `${paymail}#${i}`)),
    satoshis: i === n - 1 ? satoshis - part * (n - 1) : part
  }))
}

// The answer a foreign host gives to a destination request: the test's
// {status, body} for that host, else one output of the exact amount (P2P,
// with a reference; split over `p2pOutputs` outputs when the host was set up
// so) or the whole amount as one script (basic).
function destinationAnswer (config, kind, paymail, request) {
  const set = config?.[kind]
  if (set) return { status: set.status ?? 200, body: set.body }
  const address = foreignAddress(paymail)
  if (kind === 'p2p') {
    const outputs = splitOutputs(paymail, request?.satoshis, config?.p2pOutputs ?? 1)
    return { status: 200, body: { outputs, reference: `ref-${paymail}` } }
  }
  return { status: 200, body: { output: scriptHex(address) } }
}

function sendConfigured (res, answer) {
  if (typeof answer.body === 'string') {
    res.writeHead(answer.status, { 'content-type': 'text/plain; charset=utf-8' })
    return res.end(answer.body)
  }
  sendJson(res, answer.status, answer.body ?? {})
}

function hostOf (req) {
  return (req.headers.host ?? '').replace(/:\d+$/, '').toLowerCase()
}

export function foreignPaymailRoutes ({ paymailWorld: pw, paymail }) {
  const destination = kind => async (req, res, p) => {
    const host = hostOf(req)
    const text = (await readBody(req)).toString('utf8')
    let body = null
    try { body = JSON.parse(text) } catch {}
    pw.foreignRequests.push({ host, route: kind, path: req.url, body, text })
    sendConfigured(res, destinationAnswer(pw.foreignHosts.get(host), kind, p.paymail, body))
  }
  return [
    {
      method: 'GET',
      pattern: /^\/\.well-known\/bsvalias$/,
      name: 'foreign.capabilities',
      handle: (req, res) => {
        const host = hostOf(req)
        const config = pw.foreignHosts.get(host)
        pw.foreignRequests.push({ host, route: 'capabilities', path: req.url, body: null })
        if (config?.docStatus) return sendJson(res, config.docStatus, { error: 'not here' })
        sendConfigured(res, { status: 200, body: config?.document ?? FOREIGN_CAPABILITIES(host) })
      }
    },
    { method: 'POST', pattern: /^\/p2p\/(?<paymail>[^/]+)$/, name: 'foreign.p2p', handle: destination('p2p') },
    { method: 'POST', pattern: /^\/basic\/(?<paymail>[^/]+)$/, name: 'foreign.basic', handle: destination('basic') },
    {
      method: 'POST',
      pattern: /^\/receive\/(?<name>[^/]+)$/,
      name: 'foreign.receive',
      handle: (req, res, p) => receiveTransaction(paymail, req, res, p.name)
    }
  ]
}

export function localPaymailRoutes ({ paymailWorld: pw, domain }) {
  const nameOf = paymail => {
    const { alias } = splitPaymail(paymail, domain)
    const name = pw.localNames.get(alias)
    if (!name) throw new HttpError(404, { error: 'unknown handle' })
    return { alias, name }
  }
  return [
    {
      method: 'GET',
      pattern: /^\/api\/bsvalias\/address\/(?<paymail>[^/]+)$/,
      name: 'local.address',
      handle: (req, res, p) => {
        const { alias, name } = nameOf(p.paymail)
        sendJson(res, 200, { address: name.address ?? '', handle: `${alias}@${domain}` })
      }
    },
    {
      method: 'GET',
      pattern: /^\/api\/bsvalias\/public-profile\/(?<paymail>[^/]+)$/,
      name: 'local.profile',
      handle: (req, res, p) => {
        const { alias, name } = nameOf(p.paymail)
        const answer = { avatar: name.avatar ?? '', name: alias, paymail: `${alias}@${domain}` }
        if (name.ord) answer.ord = name.ord
        sendJson(res, 200, answer)
      }
    }
  ]
}

const bad = message => new HttpError(400, { error: message })

// Control routes: names at the operator and the local stand-in, roles,
// foreign host answers, and what was claimed and requested.
export function paymailHostControlRoutes (app) {
  const pw = () => app.world().paymailWorld
  const json = async req => {
    const body = await readJson(req, () => bad('body must be JSON'))
    if (body === null || typeof body !== 'object') throw bad('body must be a JSON object')
    return body
  }
  const post = (path, apply) => ({
    method: 'POST',
    pattern: new RegExp(`^/__control/paymail/${path}$`),
    name: null,
    handle: async (req, res) => sendJson(res, 200, apply(await json(req)) ?? { ok: true })
  })
  const get = (path, read) => ({
    method: 'GET',
    pattern: new RegExp(`^/__control/paymail/${path}$`),
    name: null,
    handle: (req, res, p, url) => sendJson(res, 200, read(url))
  })
  return [
    post('operator-name', b => {
      if (!isText(b.alias)) throw bad('alias required')
      const alias = b.alias.toLowerCase()
      if (b.remove) return void pw().names.delete(alias)
      pw().names.set(alias, { pubkey: b.pubkey ?? '', address: b.address ?? '', ordAddress: b.ordAddress ?? '', avatar: b.avatar ?? '', ord: b.ord ?? '' })
      if (b.pubkey) app.world().pki.set(alias, b.pubkey)
    }),
    post('local-name', b => {
      if (!isText(b.alias)) throw bad('alias required')
      pw().localNames.set(b.alias.toLowerCase(), { address: b.address, avatar: b.avatar, ord: b.ord })
    }),
    post('role', b => {
      if (!isText(b.pubkey)) throw bad('pubkey required')
      if (b.role === null) pw().roles.delete(b.pubkey.toLowerCase())
      else pw().roles.set(b.pubkey.toLowerCase(), b.role)
    }),
    post('architects', b => {
      if (!Array.isArray(b.pubkeys)) throw bad('pubkeys required')
      pw().architects = b.pubkeys
    }),
    post('foreign-host', b => {
      if (!isText(b.host)) throw bad('host required')
      const p2pOutputs = b.p2pOutputs ?? 1
      if (!Number.isSafeInteger(p2pOutputs) || p2pOutputs < 1 || p2pOutputs > 100) throw bad('p2pOutputs must be 1 to 100')
      pw().foreignHosts.set(b.host.toLowerCase(), { document: b.document, p2p: b.p2p, basic: b.basic, docStatus: b.docStatus, p2pOutputs })
    }),
    get('claims', () => ({ claims: pw().claims })),
    get('foreign-requests', () => ({ requests: pw().foreignRequests })),
    get('foreign-address', url => ({ address: foreignAddress(url.searchParams.get('paymail') ?? '') }))
  ]
}
