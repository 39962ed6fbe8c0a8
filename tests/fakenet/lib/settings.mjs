// The settings override that points VNS at this fake: every service endpoint
// under its own path prefix on the one port, the operator's domains, and
// protocol addresses of the fake's own (so the operator index knows which
// kind word each address stands for).
import { createHash } from 'node:crypto'
import { keyFromSeed } from './faucet.mjs'

export const OPERATOR_DOMAIN = 'fakenet.test'
export const PROTOCOL_KINDS = ['parlo', 'dm', 'admin', 'ban', 'join', 'leave']

function fakeAddress (name) {
  return keyFromSeed(`vn-fakenet address ${name}`).toAddress()
}

// The six JungleBus subscriptions, in the order of VNS's subscription ids:
// each follows the current address of its kind word.
export const SUBSCRIPTION_KINDS = ['parlo', 'dm', 'ban', 'admin', 'join', 'leave']
export const SUBSCRIPTION_IDS = SUBSCRIPTION_KINDS.map(kind =>
  createHash('sha256').update(`vn-fakenet subscription ${kind}`).digest('hex'))

// kind word -> [current, legacy] (the channel-lock kind has one address).
export function protocolAddresses () {
  const kinds = {}
  for (const kind of PROTOCOL_KINDS) kinds[kind] = [fakeAddress(`${kind} current`), fakeAddress(`${kind} legacy`)]
  kinds.chlock = [fakeAddress('channel lock')]
  // The identity watch: the operator's index lists it under "ident".
  kinds.ident = [fakeAddress('identity watch')]
  return kinds
}

export function buildSettings (httpBase, wsBase, kinds) {
  const protocol = {}
  for (const kind of PROTOCOL_KINDS) protocol[kind] = { current: kinds[kind][0], legacy: kinds[kind][1] }
  return {
    whatsonchain: {
      api_base: `${httpBase}/woc/v1/bsv/main`,
      api_key: 'mainnet_' + 'fa4e'.repeat(8)
    },
    arc: { api_base: `${httpBase}/arc` },
    junglebus: {
      origin: `${httpBase}/junglebus`,
      websocket_url: `${wsBase}/junglebus/connection/websocket`,
      subscription_ids: SUBSCRIPTION_IDS
    },
    ordinals: { api_base: `${httpBase}/ordinals/api` },
    operator: {
      origin: `${httpBase}/operator`,
      domain: OPERATOR_DOMAIN,
      pin_address: '',
      paymail_domain: OPERATOR_DOMAIN
    },
    protocol_addresses: protocol,
    channel_lock_address: kinds.chlock[0],
    addresses: { identity_watch: kinds.ident[0] }
  }
}
