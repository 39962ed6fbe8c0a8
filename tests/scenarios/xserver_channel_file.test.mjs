// The channel file window's file dialog (Qt's own) under openbox, driven
// through the X server as a person does, in a folder holding a"b.vnch,
// a.vnch, b.vnch, solo" and trail": rows picked with a click, a double click
// and the keyboard, names typed into its name box. Whatever is picked is the
// one file written or read, or nothing is and a box says why; never another
// file. The scripted stand-in for VNS writes and reads the files as VNS does,
// and they are read back on disk. Screenshots go to Testing/xserver-shots.
import assert from 'node:assert/strict'
import { readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'
import { startWithFakeNode } from './lib/fake_node_gui.mjs'
import { guiSkipReason } from './lib/gui_world.mjs'
import { elementRect, shot } from './lib/velkonode_gui.mjs'
import {
  boxText, clickIn, startXServer, waitForWindow, waitUntil, windowsNamed, xdotool
} from './lib/xserver.mjs'

const FILES = ['a"b.vnch', 'a.vnch', 'b.vnch', 'solo"', 'trail"']
// Qt's dialog as it first comes up (DejaVu fonts, Qt's own style): the rows
// of its detail view (sorted by name, the first one's centre and the step),
// its name box and its file type chooser, in its own coordinates.
const ROW_X = 150
const FIRST_ROW_Y = 73
const ROW_STEP = 19
const NAME_BOX = { x: 300, y: 360 }
const EMPTY_LIST = { x: 300, y: 300 }
const TYPE_CHOOSER = { x: 300, y: 390 }
// The channel menu's "Channel file" row and the channel file window's
// Download and Upload buttons.
const CHANNEL_FILE_ROW = 154 + 18
const DOWNLOAD = { x: 16 + 125, y: 92 + 16 }
const UPLOAD = { x: 16 + 125, y: 132 + 16 }

const rowAt = name => ({ x: ROW_X, y: FIRST_ROW_Y + ROW_STEP * name.index })

describe('the channel file dialog under openbox', { skip: guiSkipReason(), timeout: 120000 }, () => {
  let x = null
  let run = null
  let folder = ''

  before(async () => {
    x = await startXServer()
    run = await startWithFakeNode(x, { files: true })
    folder = run.folder
    for (const name of FILES) writeFileSync(`${folder}/${name}`, `content of ${name}\n`)
  })

  after(async () => {
    await run?.stop()
    await x?.stop()
  })

  const contents = () => Object.fromEntries(readdirSync(folder).sort()
    .map(name => [name, readFileSync(`${folder}/${name}`, 'utf8')]))
  const firstLine = name => readFileSync(`${folder}/${name}`, 'utf8').split('\n')[0]
  const chatShows = text => run.pages.evaluate('chat.html', `document.body.innerText.includes(${JSON.stringify(text)})`)
  const commands = () => run.received().filter(l => /^(export|import)_channel /.test(l))

  async function newWindowAfter (what, action) {
    const before = new Set(await windowsNamed(x, '.+'))
    await action()
    return waitUntil(what, async () => (await windowsNamed(x, '.+')).find(id => !before.has(id)))
  }

  // Channels -> Channel file -> Download or Upload -> OK on the warning:
  // gives Qt's dialog, shown in the test's folder.
  async function openDialog (button) {
    const r = await elementRect(run, 'side.html', 'button[data-key="channels"]')
    await clickIn(x, run.main, { x: r.x + r.width / 2, y: r.y + r.height / 2 })
    const menu = await waitForWindow(x, 'Channels')
    await clickIn(x, menu, { x: 150, y: CHANNEL_FILE_ROW })
    const snapshot = await waitForWindow(x, 'Channel file')
    const warning = await newWindowAfter('the warning', () => clickIn(x, snapshot, button))
    const dialog = await newWindowAfter('the file dialog', async () => {
      await sleep(200)
      await xdotool(x, 'windowactivate', '--sync', warning, 'key', 'Return')
    })
    await sleep(500)
    await typeName(dialog, `${folder}/`)
    await sleep(500)
    // A click below the rows closes the name box's completion list, which
    // would take the first click on a row.
    await clickIn(x, dialog, EMPTY_LIST)
    await sleep(300)
    return dialog
  }

  async function typeName (dialog, name) {
    await clickIn(x, dialog, NAME_BOX)
    await xdotool(x, 'key', 'ctrl+a')
    await xdotool(x, 'type', '--delay', 10, name)
    await xdotool(x, 'key', 'Return')
  }

  async function clickRow (dialog, index, clicks = 1) {
    const at = rowAt({ index })
    await xdotool(x, 'mousemove', '--window', dialog, at.x - 1, at.y)
    await xdotool(x, 'mousemove', '--window', dialog, '--sync', at.x, at.y)
    await xdotool(x, 'click', '--repeat', clicks, '--delay', 80, 1)
  }

  // The action brings the refusal box over the dialog: its title and text,
  // then OK; the dialog stays.
  async function refused (dialog, action, shotName) {
    const box = await newWindowAfter('the refusal box', action)
    await sleep(300)
    if (shotName) await shot(x, 'root', shotName)
    const title = (await xdotool(x, 'getwindowname', box)).trim()
    const text = await boxText(x, box)
    await xdotool(x, 'windowactivate', '--sync', box, 'key', 'Return')
    await waitUntil('the box to go', async () => !(await windowsNamed(x, '.+')).includes(box))
    assert.ok((await windowsNamed(x, '.+')).includes(dialog), 'the dialog stays open')
    return { title, text }
  }

  const REFUSAL = {
    title: 'Channel file',
    text: 'Pick or type one file whose name has no double quote ("): the file dialog reads a name ' +
      'with a double quote as several names. Rename the file or pick another one.'
  }

  test('Save: a clicked a"b.vnch and typed names with a quote are refused; a.vnch picked is the file written', async () => {
    const before = contents()
    const dialog = await openDialog(DOWNLOAD)
    await shot(x, dialog, 'channel-file-save-dialog')
    const seen = []
    // a"b.vnch is the first row: one click, then Save with Return.
    seen.push(await refused(dialog, async () => {
      await clickRow(dialog, 0)
      await sleep(300)
      await xdotool(x, 'key', 'Return')
    }, 'channel-file-save-refused'))
    seen.push(await refused(dialog, () => typeName(dialog, 'dot"end.')))
    seen.push(await refused(dialog, () => typeName(dialog, '~/t"q.vnch')))
    assert.deepEqual(seen, [REFUSAL, REFUSAL, REFUSAL])
    assert.deepEqual({ files: contents(), commands: commands() }, { files: before, commands: [] })

    // a.vnch, the second row: Qt asks before replacing it; Yes writes it.
    const question = await newWindowAfter('the replace question', async () => {
      await clickRow(dialog, 1)
      await sleep(300)
      await xdotool(x, 'key', 'Return')
    })
    await xdotool(x, 'windowactivate', '--sync', question, 'key', 'alt+y')
    await waitUntil('a.vnch written', () => contents()['a.vnch'] === 'written by export_channel\n')
    assert.deepEqual({ files: contents(), commands: commands() }, {
      files: { ...before, 'a.vnch': 'written by export_channel\n' },
      commands: [`export_channel "${folder}/a.vnch"`]
    })
  })

  test('Open: solo" and trail" are refused; b.vnch by the keyboard and a.vnch by a double click are the files read', async () => {
    const start = commands().length
    let dialog = await openDialog(UPLOAD)
    // All files: the names without the channel suffix show too.
    await clickIn(x, dialog, TYPE_CHOOSER)
    await sleep(300)
    await xdotool(x, 'key', 'End', 'Return')
    await sleep(500)
    await shot(x, dialog, 'channel-file-open-all-files')
    const seen = []
    seen.push(await refused(dialog, () => clickRow(dialog, 3, 2)))
    seen.push(await refused(dialog, async () => {
      await clickRow(dialog, 4)
      await sleep(300)
      await xdotool(x, 'key', 'Return')
    }))
    assert.deepEqual(seen, [REFUSAL, REFUSAL])
    assert.deepEqual(commands().slice(start), [])

    // a.vnch clicked, then Down to b.vnch and Return: b.vnch is read.
    await clickRow(dialog, 1)
    await sleep(300)
    await xdotool(x, 'key', 'Down')
    await sleep(300)
    await xdotool(x, 'key', 'Return')
    await waitUntil('the import of b.vnch in the chat', () => chatShows(`Imported ${firstLine('b.vnch')}`))

    // A double click on a.vnch reads a.vnch.
    dialog = await openDialog(UPLOAD)
    await clickRow(dialog, 1, 2)
    await waitUntil('the import of a.vnch in the chat', () => chatShows(`Imported ${firstLine('a.vnch')}`))
    assert.deepEqual(commands().slice(start),
      [`import_channel "${folder}/b.vnch"`, `import_channel "${folder}/a.vnch"`])
  })
})
