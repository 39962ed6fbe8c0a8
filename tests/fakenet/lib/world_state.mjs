// Saving and restoring a world's state in place: the ledger with its indexes,
// the faucet's coin, the PKI, subscriptions, ARC statuses and the paymail
// state. Restoring keeps the objects the routes and the live feed hold and
// replaces only their contents, so a test can start many runs from one
// prepared world without building it again.

const LEDGER_FIELDS = ['txs', 'outputs', 'txidsByAddress', 'outputsByAddress', 'mempool', 'blocks', 'sequence', 'listingDelays']
const PAYMAIL_WORLD_FIELDS = ['names', 'roles', 'architects', 'claims', 'localNames', 'foreignHosts', 'foreignRequests']

function pick (object, fields) {
  return Object.fromEntries(fields.map(field => [field, object[field]]))
}

// One structured copy of everything restorable: transactions shared between
// the ledger's maps stay shared in the copy.
export function saveWorldState (world) {
  return structuredClone({
    ledger: pick(world.ledger, LEDGER_FIELDS),
    faucetCoin: world.faucet.coin,
    pki: world.pki,
    subscriptions: world.subscriptions,
    arcStatuses: world.arcStatuses,
    deliveries: world.paymail.deliveries,
    paymailWorld: pick(world.paymailWorld, PAYMAIL_WORLD_FIELDS)
  })
}

function replaceMap (target, source) {
  target.clear()
  for (const [key, value] of source) target.set(key, value)
}

// Puts a fresh copy of `saved` into the world's own objects.
export function restoreWorldState (world, saved) {
  const copy = structuredClone(saved)
  Object.assign(world.ledger, copy.ledger)
  world.faucet.coin = copy.faucetCoin
  replaceMap(world.pki, copy.pki)
  replaceMap(world.subscriptions, copy.subscriptions)
  replaceMap(world.arcStatuses, copy.arcStatuses)
  world.arcNextStatuses.length = 0
  world.paymail.deliveries = copy.deliveries
  Object.assign(world.paymailWorld, copy.paymailWorld)
}
