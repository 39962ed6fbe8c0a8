// VelkoNode under a real X server, driven with the mouse and keyboard through
// the X server (xdotool) on the fake network, with a funded wallet and Auto
// Pay on: side-bar clicks open their windows (titled with texts, in English
// and German) and closing them, a window with a web view among them, leaves
// the program running, CHANNELS opens from the same place on the native side
// bar and on the side page, the side bar answers a click a few seconds after
// start-up, a channel is joined through its prompt, a typed message is sent,
// the message menu opened by a right-click survives the release and hides
// the message with a left click, Settings' hidden-messages window unhides it,
// and a theme change recolours an open tool window. Screenshots go to
// Testing/xserver-shots.
import assert from 'node:assert/strict'
import { mkdtempSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { after, before, describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'
import { startGuiWorld } from './lib/gui_world.mjs'
import { injectRecord, reactRecord, testUser } from './lib/chat_records.mjs'
import { GUI, START_TIMEOUT_MS, elementRect, killPageRenderers, shot, startVelkoNode } from './lib/velkonode_gui.mjs'
import {
  clickIn, pixelAt, toolsMissing, waitForWindow,
  waitUntil, windowGeometry, windowsNamed, xdotool
} from './lib/xserver.mjs'

const CHAIN_TIMEOUT_MS = 30000
// Where the main window puts the chat page: right of the side bar, below the
// header band; the input line lies under it, 64 pixels above the bottom.
const CHAT_LEFT = 268
const CHAT_TOP = 96
// Where the side bar has CHANNELS, natively before its page is ready and on
// the page after: the middle of the third button of the top group.
const CHANNELS_POINT = { x: 126, y: 258 }
// The tool windows' background in theme 0, dark and light.
const TOOL_BACKGROUND = { dark: '#161816', light: '#A8ACAA' }

const missing = toolsMissing()
const skip = !existsSync(GUI) ? `no VelkoNode at ${GUI}`
  : missing.length ? `missing ${missing.join(', ')}` : false

function contains (rect, point) {
  return point.x >= rect.x && point.x < rect.x + rect.width &&
    point.y >= rect.y && point.y < rect.y + rect.height
}

function centre (origin, rect) {
  return { x: origin.x + rect.x + rect.width / 2, y: origin.y + rect.y + rect.height / 2 }
}

// The middle of a side-page element, in the main window's coordinates (the
// side bar lies at the window's top left corner).
async function sideCentre (gui, selector) {
  return centre({ x: 0, y: 0 }, await elementRect(gui, 'side.html', selector))
}

// Clicks a side-bar button (by its data-key) and gives the window it opens.
async function clickSideButton (x, gui, key, title) {
  await clickIn(x, gui.main, await sideCentre(gui, `button[data-key="${key}"]`))
  return waitForWindow(x, title)
}

// Closes a window as a person does, with the window manager's Alt+F4 (a
// close request to the program). xdotool's windowclose would destroy the X
// window behind the program's back, which then still holds it as open.
// On a loaded machine the activation can give up before the window manager
// has made the window active, and then no key was sent: while the window is
// still open after eight seconds the request is made again, and a time-out
// names the last failure.
async function closeWindow (x, id) {
  let asked = 0
  await waitUntil(`window ${id} to close`, async () => {
    if (!(await windowsNamed(x, '.')).includes(id)) return true
    if (Date.now() - asked < 8000) return false
    asked = Date.now()
    await xdotool(x, 'windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4')
    return false
  })
}

describe('VelkoNode under an X server', { skip, timeout: 240000 }, () => {
  let world = null
  let x = null
  let fake = null

  before(async () => {
    world = await startGuiWorld()
    x = world.x
    fake = world.fake
  })

  after(() => world?.stop())

  // Expenditure holds a web view: closing it ends the view's page in the web
  // engine, and the program goes on.
  test('German: side-bar clicks open windows titled with German texts, and close again', async () => {
    const gui = await startVelkoNode(x, fake, { language: 'de' })
    try {
      await waitUntil('the side page', () => gui.pages.evaluate('side.html',
        'document.readyState === "complete" && !!document.querySelector("button[data-key]")'), START_TIMEOUT_MS)
      const cases = [['channels', 'Kanäle'], ['contacts', 'Kontakte'], ['spend', 'Ausgaben']]
      for (const [key, title] of cases) {
        const id = await clickSideButton(x, gui, key, title)
        await shot(x, id, `de-${key}`)
        await closeWindow(x, id)
        await sleep(500)
        assert.ok(gui.child.exitCode === null && gui.child.signalCode === null,
          `VelkoNode still runs after "${title}" closed\n${gui.output()}`)
        assert.ok((await windowsNamed(x, '^VelkoNode$')).includes(gui.main), 'the main window is still shown')
      }
    } finally {
      await gui.stop()
    }
  })

  // As root without the sandbox flag the web engine stays off and the side
  // bar keeps its native controls for good.
  test('Without the web engine: the native side bar opens Channels where the page has it',
    { skip: process.getuid?.() !== 0 && 'the web engine stays off only for root' }, async () => {
      const gui = await startVelkoNode(x, fake, { webEngine: false })
      try {
        await clickIn(x, gui.main, CHANNELS_POINT)
        const channels = await waitForWindow(x, 'Channels')
        await shot(x, gui.main, 'native-side-bar')
        await closeWindow(x, channels)
      } finally {
        await gui.stop()
      }
    })

  test('English: funded start-up, join, send, the message menu, unhide and a theme change', async t => {
    const gui = await startVelkoNode(x, fake)
    const shownAt = Date.now()
    try {
      // A person clicks CHANNELS as soon as the window shows, and again later
      // on the page: the same place opens the same window. The early click
      // meets the native side bar when the page is not ready yet (which one
      // it met is noted; the run without the web engine always meets it).
      const clickedAt = Date.now()
      await clickIn(x, gui.main, CHANNELS_POINT)
      await shot(x, gui.main, 'en-early')
      const early = await waitForWindow(x, 'Channels')
      const loadedAt = await waitUntil('the side page', () => gui.pages.evaluate('side.html',
        'performance.timeOrigin + performance.getEntriesByType("navigation")[0].loadEventEnd || null'),
      START_TIMEOUT_MS)
      t.diagnostic(`early click ${clickedAt - shownAt} ms after the window showed, on the ` +
        `${clickedAt < loadedAt ? 'native side bar' : 'side page'}`)
      await shot(x, early, 'en-channels-early')
      await closeWindow(x, early)

      // A person clicks a few seconds after the window shows, while the
      // wallet's balance and state arrive: the side bar must answer that click.
      await sleep(Math.max(0, 4000 - (Date.now() - shownAt)))
      await waitUntil('the funded balance', () => gui.pages.evaluate('side.html',
        '/^0\\.002\\d* BSV$/.test(document.getElementById("bal").textContent)'), CHAIN_TIMEOUT_MS)
      await shot(x, gui.main, 'en-startup')
      const onPage = await elementRect(gui, 'side.html', 'button[data-key="channels"]')
      assert.ok(contains(onPage, CHANNELS_POINT),
        `the page's CHANNELS ${JSON.stringify(onPage)} covers ${JSON.stringify(CHANNELS_POINT)}`)
      await clickIn(x, gui.main, CHANNELS_POINT)
      const channels = await waitForWindow(x, 'Channels')
      await shot(x, channels, 'en-channels')

      // Join: the first action button of the Channels window, then the prompt.
      const menu = await windowGeometry(x, channels)
      await clickIn(x, channels, { x: menu.width / 2, y: 16 + 18 })
      const prompt = await waitForWindow(x, 'Join Channel')
      await shot(x, prompt, 'en-join-prompt')
      // The prompt takes the keyboard focus; keys go where the focus is.
      await clickIn(x, prompt, { x: 40, y: 75 })
      await xdotool(x, 'type', '--delay', 20, 'lobby')
      await xdotool(x, 'key', 'Return')
      await waitUntil('the side page to show the channel', () =>
        gui.pages.evaluate('side.html', 'document.getElementById("ch").textContent === "lobby"'), CHAIN_TIMEOUT_MS)

      // Send: the input line has the focus in the main window.
      const text = 'hello from the x server'
      // Its Close button (so that no key reaches its focused Join button).
      for (const id of await windowsNamed(x, '^Channels$')) {
        await clickIn(x, id, { x: menu.width / 2, y: 252 + 16 }).catch(() => {})
      }
      await waitUntil('the Channels window to close', async () => !(await windowsNamed(x, '^Channels$')).length)
      const main = await windowGeometry(x, gui.main)
      await clickIn(x, gui.main, { x: CHAT_LEFT + 100, y: main.height - 40 })
      await xdotool(x, 'type', '--delay', 20, text)
      await xdotool(x, 'key', 'Return')
      // The message in the chat page, found by its text: its id changes from
      // the echo's to the transaction's when the node confirms the send.
      const withText = `[...document.querySelectorAll('[data-id]')].filter(m => m.textContent.includes(${JSON.stringify(text)}))`
      const shown = `${withText}.length > 0`
      await waitUntil('the sent message in the chat', () => gui.pages.evaluate('chat.html', shown),
        CHAIN_TIMEOUT_MS)
      // The menu offers a reaction only to a message with its transaction's
      // id, so its rows stand still once the node has confirmed the send.
      const confirmed = `${withText}.some(m => /^[0-9a-f]{64}$/.test(m.getAttribute('data-id')))`
      await waitUntil('the sent message confirmed', () => gui.pages.evaluate('chat.html', confirmed),
        CHAIN_TIMEOUT_MS)
      await shot(x, gui.main, 'en-sent')

      // carol reacts to it; then the renderer the pages share dies twice, and
      // each time the chat page comes back with the message, its avatar and
      // carol's pill.
      const root = await gui.pages.evaluate('chat.html',
        `${withText}.map(m => m.getAttribute('data-id')).find(id => /^[0-9a-f]{64}$/.test(id))`)
      const carol = testUser('carol')
      await fake.control.setPki('carol', carol.identityPub)
      await injectRecord(fake.control, [fake.settings.protocol_addresses.parlo.current],
        reactRecord(carol, { root, emoji: 'fire', location: 'lobby', paymailDomain: fake.settings.operator.paymail_domain }))
      const entry = `document.querySelector('.msg[data-id="${root}"]')`
      const whole = `!!(window.chrome && window.chrome.webview) && !!${entry} &&
        !!${entry}.querySelector('img.avatar[data-handle="alice"]') && !!${entry}.querySelector('.pill[data-emoji="fire"]')`
      await waitUntil('carol\'s pill on the message', () => gui.pages.evaluate('chat.html', whole), CHAIN_TIMEOUT_MS)
      for (let kill = 1; kill <= 2; kill++) {
        await killPageRenderers(gui, `kill ${kill}`)
        await waitUntil(`kill ${kill}: the chat page back with the message, its avatar and the pill`,
          () => gui.pages.evaluate('chat.html', whole), CHAIN_TIMEOUT_MS)
        await shot(x, gui.main, `en-chat-after-kill-${kill}`)
      }

      // The message menu: a right-click opens it and it is still there after
      // the release; a left click on "Hide message" removes the message.
      const chatOrigin = { x: CHAT_LEFT, y: CHAT_TOP }
      const message = await gui.pages.evaluate('chat.html', `(() => {
        const m = [...document.querySelectorAll('[data-id]')].find(m => m.textContent.includes(${JSON.stringify(text)}));
        const r = m.getBoundingClientRect(); return { x: r.x, y: r.y, width: Math.min(r.width, 200), height: r.height } })()`)
      const before = new Set(await windowsNamed(x, '.*'))
      await clickIn(x, gui.main, centre(chatOrigin, message), 3)
      const popup = await waitUntil('the message menu', async () =>
        (await windowsNamed(x, '.*')).find(id => !before.has(id)))
      await sleep(300)
      assert.ok((await windowsNamed(x, '.*')).includes(popup), 'the menu is open after the button is released')
      await shot(x, popup, 'en-message-menu')
      const place = await windowGeometry(x, popup)
      // Rows: Leave a reaction, Reply in thread, See tx id, Hide message.
      await clickIn(x, popup, { x: place.width / 2, y: 6 + 3 * 32 + 16 })
      await waitUntil('the hidden message to leave the chat', () => gui.pages.evaluate('chat.html',
        `!(${shown})`))
      await shot(x, gui.main, 'en-hidden')

      // Settings -> View hidden messages -> the hidden message -> Unhide: the
      // message is back in the chat.
      await clickIn(x, gui.main, await sideCentre(gui, '[data-id="208"]'))
      const settings = await waitForWindow(x, 'Settings')
      await shot(x, settings, 'en-settings')
      await clickIn(x, settings, { x: 16 + 130, y: 540 + 16 })
      const hidden = await waitForWindow(x, 'Hidden messages')
      await clickIn(x, hidden, { x: 16 + 100, y: 16 + 12 })
      await shot(x, hidden, 'en-hidden-list')
      await clickIn(x, hidden, { x: 16 + 98, y: 308 + 16 })
      await waitUntil('the unhidden message back in the chat', () => gui.pages.evaluate('chat.html', shown))
      await shot(x, gui.main, 'en-unhidden')
      for (const id of [hidden, settings]) await closeWindow(x, id)

      // A theme change recolours an open tool window: Channels open, the
      // side bar's brightness toggle turns the dark theme light.
      await clickIn(x, gui.main, CHANNELS_POINT)
      const tool = await waitForWindow(x, 'Channels')
      const corner = { x: 5, y: 5 }
      assert.equal(await pixelAt(await shot(x, tool, 'en-tool-dark'), corner), TOOL_BACKGROUND.dark)
      await clickIn(x, gui.main, await sideCentre(gui, '[data-id="209"]'))
      await waitUntil('the tool window in the light theme', async () =>
        await pixelAt(await shot(x, tool, 'en-tool-light'), corner) === TOOL_BACKGROUND.light)
    } catch (e) {
      await shot(x, 'root', 'en-failure').catch(() => {})
      throw new Error(`${e.message}\n${gui.output()}`)
    } finally {
      await gui.stop()
    }
  })
})
