-- Dissector of the car-park lane's serial protocol, for captures that Parklane writes (pcapng,
-- link-layer type USER0, one packet per log line): controller frames with their header and
-- body CRCs, card and word replies, direct screen and voice frames, screen and speech texts
-- decoded from GBK. Load it with: tshark -X lua_script:lane.lua -r capture.pcapng
-- (or copy it into Wireshark's personal Lua plugins folder).

local lane = Proto("parklane", "Car-park lane serial protocol")

local CMD_NAMES = {
    [0xA2] = "card-read",
    [0xA6] = "screen-text",
    [0xA7] = "voice",
    [0xD0] = "gate-open",
    [0xD1] = "gate-close",
    [0xE3] = "word-reply",
}

local f = {
    kind = ProtoField.string("parklane.kind", "Kind"),
    direction = ProtoField.string("parklane.direction", "Direction"),
    link = ProtoField.string("parklane.link", "Link"),
    notice = ProtoField.string("parklane.notice", "Notice"),
    event_kind = ProtoField.string("parklane.event.kind", "Event kind"),
    event = ProtoField.string("parklane.event", "Event"),
    address = ProtoField.uint8("parklane.address", "Address"),
    length = ProtoField.uint16("parklane.length", "Length"),
    header_crc = ProtoField.uint16("parklane.header_crc", "Header CRC", base.HEX),
    header_crc_expected = ProtoField.uint16("parklane.header_crc.expected", "Expected header CRC", base.HEX),
    header_crc_status = ProtoField.string("parklane.header_crc.status", "Header CRC status"),
    command = ProtoField.uint8("parklane.command", "Command", base.HEX, CMD_NAMES),
    command_name = ProtoField.string("parklane.command_name", "Command name"),
    payload = ProtoField.bytes("parklane.payload", "Payload", base.SPACE),
    body_crc = ProtoField.uint16("parklane.body_crc", "Body CRC", base.HEX),
    body_crc_expected = ProtoField.uint16("parklane.body_crc.expected", "Expected body CRC", base.HEX),
    body_crc_status = ProtoField.string("parklane.body_crc.status", "Body CRC status"),
    card = ProtoField.string("parklane.card", "Card number"),
    value = ProtoField.uint16("parklane.value", "Value"),
    bits01 = ProtoField.uint8("parklane.bits01", "Bits 0 and 1"),
    bit2 = ProtoField.uint8("parklane.bit2", "Bit 2"),
    b20 = ProtoField.uint8("parklane.b20", "Byte 20"),
    b21 = ProtoField.uint8("parklane.b21", "Byte 21"),
    b22 = ProtoField.uint8("parklane.b22", "Byte 22"),
    word = ProtoField.uint16("parklane.word", "Word"),
    gate_argument = ProtoField.uint8("parklane.gate_argument", "Gate-open argument"),
    card_read_argument = ProtoField.uint16("parklane.card_read_argument", "Card-read argument"),
    line_code = ProtoField.uint8("parklane.line.code", "Screen line code", base.HEX),
    line_width_flag = ProtoField.uint8("parklane.line.width_flag", "Width flag", base.HEX),
    line_text = ProtoField.string("parklane.line.text", "Screen text"),
    voice_board = ProtoField.uint8("parklane.voice_board", "Voice board"),
    speech_text = ProtoField.string("parklane.speech.text", "Speech text"),
    speech_check = ProtoField.uint8("parklane.speech.check", "Speech check byte", base.HEX),
    voice_codes = ProtoField.bytes("parklane.voice_codes", "Voice codes", base.SPACE),
    stray = ProtoField.bytes("parklane.stray", "Bytes before the reply", base.SPACE),
}
lane.fields = f

local e = {
    header_crc = ProtoExpert.new("parklane.header_crc.bad", "Header CRC is wrong",
        expert.group.CHECKSUM, expert.severity.ERROR),
    body_crc = ProtoExpert.new("parklane.body_crc.bad", "Body CRC is wrong",
        expert.group.CHECKSUM, expert.severity.ERROR),
    length = ProtoExpert.new("parklane.length.bad", "Length field disagrees with the frame",
        expert.group.MALFORMED, expert.severity.WARN),
    cut = ProtoExpert.new("parklane.cut", "Frame is cut short",
        expert.group.MALFORMED, expert.severity.ERROR),
    check = ProtoExpert.new("parklane.speech.check.bad", "Speech check byte is wrong",
        expert.group.CHECKSUM, expert.severity.ERROR),
    unknown = ProtoExpert.new("parklane.unknown", "Not a lane frame",
        expert.group.MALFORMED, expert.severity.NOTE),
}
lane.experts = { e.header_crc, e.body_crc, e.length, e.cut, e.check, e.unknown }

local frame_comment = Field.new("frame.comment")

-- CRC-16 of the lane: seed FFFF, polynomial 8408, least significant bit first, no final XOR.
local function crc16(tvb, offset, count)
    local crc = 0xFFFF
    for i = offset, offset + count - 1 do
        crc = bit32.bxor(crc, tvb(i, 1):uint())
        for _ = 1, 8 do
            if bit32.band(crc, 1) ~= 0 then
                crc = bit32.bxor(bit32.rshift(crc, 1), 0x8408)
            else
                crc = bit32.rshift(crc, 1)
            end
        end
    end
    return crc
end

local function hex2(v) return string.format("%02X", v) end

-- A screen line block: code, width flag, GBK text, 0D. Returns the offset after it.
local function screen_lines(tvb, tree, offset, stop)
    local n = 0
    while offset < stop do
        if stop - offset < 2 then
            tree:add_proto_expert_info(e.cut, "screen line without its width flag")
            return
        end
        local text_end = offset + 2
        while text_end < stop and tvb(text_end, 1):uint() ~= 0x0D do
            text_end = text_end + 1
        end
        n = n + 1
        local line = tree:add(lane, tvb(offset, math.min(text_end + 1, stop) - offset),
            "Screen line " .. n)
        line:add(f.line_code, tvb(offset, 1))
        line:add(f.line_width_flag, tvb(offset + 1, 1))
        if text_end > offset + 2 then
            line:add_packet_field(f.line_text, tvb(offset + 2, text_end - offset - 2), ENC_GB18030)
        else
            line:add(f.line_text, "")
        end
        if text_end >= stop then
            line:add_proto_expert_info(e.cut, "screen line has no closing 0D")
            return
        end
        offset = text_end + 1
    end
end

-- FD, length (text + 3), 01 01, GBK text, XOR check byte.
local function speech_block(tvb, tree, offset, size)
    if size < 6 then
        tree:add_proto_expert_info(e.cut, "speech block is cut short")
        return
    end
    local n = size - 6
    if n > 0 then
        tree:add_packet_field(f.speech_text, tvb(offset + 5, n), ENC_GB18030)
    else
        tree:add(f.speech_text, "")
    end
    local check = 0
    for i = offset, offset + size - 2 do
        check = bit32.bxor(check, tvb(i, 1):uint())
    end
    local item = tree:add(f.speech_check, tvb(offset + size - 1, 1))
    if check ~= tvb(offset + size - 1, 1):uint() then
        item:add_proto_expert_info(e.check, "speech check byte, expected " .. hex2(check))
    end
end

local function voice_payload(tvb, tree, offset, size)
    if size >= 2 and tvb(offset + 1, 1):uint() == 0xFD then
        tree:add(f.voice_board, tvb(offset, 1))
        speech_block(tvb, tree, offset + 1, size - 1)
    elseif size == 9 then
        tree:add(f.voice_codes, tvb(offset, 9))
    elseif size == 10 then
        tree:add(f.voice_board, tvb(offset, 1))
        tree:add(f.voice_codes, tvb(offset + 1, 9))
    end
end

local function controller(tvb, pinfo, tree, start)
    local size = tvb:len() - start
    local t = tree:add(lane, tvb(start, size), "Controller frame")
    t:add(f.kind, "controller")
    if size > 6 then t:add(f.address, tvb(start + 6, 1)) end
    if size > 8 then
        local item = t:add(f.length, tvb(start + 7, 2))
        if size >= 14 and tvb(start + 7, 2):uint() ~= size - 11 then
            item:add_proto_expert_info(e.length, "length field is " .. tvb(start + 7, 2):uint() ..
                ", the frame holds " .. (size - 11))
        end
    end
    if size > 10 then
        local got = tvb(start + 9, 2):le_uint()
        local want = crc16(tvb, start + 1, 8)
        local item = t:add(f.header_crc, tvb(start + 9, 2), got)
        t:add(f.header_crc_expected, want):set_generated()
        t:add(f.header_crc_status, got == want and "good" or "bad"):set_generated()
        if got ~= want then
            item:add_proto_expert_info(e.header_crc,
                "header CRC " .. string.format("%04X", got) .. ", expected " .. string.format("%04X", want))
        end
    end
    if size < 14 then
        t:add_proto_expert_info(e.cut, "controller frame of " .. size .. " bytes, at least 14")
        if size > 11 then t:add(f.command, tvb(start + 11, 1)) end
        pinfo.cols.info = "Controller frame, cut short"
        return
    end
    local cmd = tvb(start + 11, 1):uint()
    local name = CMD_NAMES[cmd] or ""
    t:add(f.command, tvb(start + 11, 1))
    t:add(f.command_name, name):set_generated()
    local psize = size - 14
    if psize > 0 then t:add(f.payload, tvb(start + 12, psize)) end
    local got = tvb(start + size - 2, 2):le_uint()
    local want = crc16(tvb, start + 11, psize + 1)
    local item = t:add(f.body_crc, tvb(start + size - 2, 2), got)
    t:add(f.body_crc_expected, want):set_generated()
    t:add(f.body_crc_status, got == want and "good" or "bad"):set_generated()
    if got ~= want then
        item:add_proto_expert_info(e.body_crc,
            "body CRC " .. string.format("%04X", got) .. ", expected " .. string.format("%04X", want))
    end

    local p = start + 12
    local info = "Controller " .. tvb(start + 6, 1):uint() .. ": " .. (name ~= "" and name or hex2(cmd))
    if cmd == 0xA2 and psize >= 14 then
        local card = ""
        for i = 4, 0, -1 do card = card .. hex2(tvb(p + i, 1):uint()) end
        t:add(f.card, tvb(p, 5), card)
        t:add(f.value, tvb(p + 5, 2))
        t:add(f.bits01, tvb(p + 7, 1), bit32.band(tvb(p + 7, 1):uint(), 3))
        t:add(f.bit2, tvb(p + 7, 1), bit32.band(bit32.rshift(tvb(p + 7, 1):uint(), 2), 1))
        t:add(f.b20, tvb(p + 8, 1))
        t:add(f.b21, tvb(p + 9, 1))
        t:add(f.b22, tvb(p + 10, 1))
        info = info .. " reply, card " .. card
    elseif cmd == 0xA2 and psize == 2 then
        t:add(f.card_read_argument, tvb(p, 2))
    elseif cmd == 0xE3 and psize >= 2 then
        t:add(f.word, tvb(p, 2))
        info = info .. " " .. tvb(p, 2):uint()
    elseif cmd == 0xD0 and psize == 1 then
        t:add(f.gate_argument, tvb(p, 1))
    elseif cmd == 0xA6 and psize > 0 then
        screen_lines(tvb, t, p, p + psize)
    elseif cmd == 0xA7 and psize > 0 then
        voice_payload(tvb, t, p, psize)
    end
    if got ~= want then info = info .. " [bad body CRC]" end
    pinfo.cols.info = info
end

local function direct_voice(tvb, pinfo, tree)
    local size = tvb:len()
    local t = tree:add(lane, tvb(), "Direct voice frame")
    t:add(f.kind, "direct-voice")
    pinfo.cols.info = "Direct voice frame"
    if size <= 3 then
        t:add_proto_expert_info(e.cut, "direct voice frame of " .. size .. " bytes")
        return
    end
    t:add(f.voice_board, tvb(2, 1))
    if tvb(3, 1):uint() == 0xFD and size ~= 13 then
        speech_block(tvb, t, 3, size - 4)
    else
        t:add(f.voice_codes, tvb(3, math.min(9, size - 3)))
    end
end

-- The first place where a card or word reply starts, as the console's reply decoder looks.
local function reply_start(tvb)
    local size = tvb:len()
    for i = 1, size - 12 do
        if tvb(i, 1):uint() == 0x55 and tvb(i + 1, 1):uint() == 0xD5 then
            local cmd = tvb(i + 11, 1):uint()
            if cmd == 0xA2 or cmd == 0xE3 then return i end
        end
    end
    return nil
end

local function has_line_end(tvb)
    for i = 2, tvb:len() - 1 do
        if tvb(i, 1):uint() == 0x0D then return true end
    end
    return false
end

function lane.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "PARKLANE"
    local root = tree:add(lane, tvb(), "Car-park lane")
    local comment = frame_comment()
    local direction, link, notice, event_kind, event
    if comment then
        direction, link = tostring(comment.value):match("^(%a+) on (.*)$")
        if direction == "notice" then
            link, notice = link:match("^(.-): (.*)$")
        elseif direction == "event" then
            -- A lane event between the lines: "event on LINK: KIND: TEXT".
            link, event_kind, event = link:match("^(.-): (.-): (.*)$")
        end
    end
    if direction then
        root:add(f.direction, direction):set_generated()
        root:add(f.link, link or ""):set_generated()
    end
    local size = tvb:len()
    if event then
        root:add(f.event_kind, event_kind):set_generated()
        root:add(f.event, event):set_generated()
        pinfo.cols.info = "Event: " .. event_kind .. ": " .. event
        return
    end
    if notice then
        root:add(f.notice, notice):set_generated()
        pinfo.cols.info = "Notice: " .. notice
        return
    end
    if size == 0 then
        root:add(f.kind, "unknown")
        pinfo.cols.info = "Empty block"
        return
    end
    if size >= 3 and tvb(0, 3):uint() == 0x55D544 then
        controller(tvb, pinfo, root, 0)
    elseif size >= 2 and tvb(0, 2):uint() == 0x0512 then
        direct_voice(tvb, pinfo, root)
    elseif reply_start(tvb) then
        local s = reply_start(tvb)
        root:add(f.stray, tvb(0, s))
        controller(tvb, pinfo, root, s)
    elseif size >= 3 and has_line_end(tvb) then
        local t = root:add(lane, tvb(), "Direct screen frame")
        t:add(f.kind, "direct-screen")
        screen_lines(tvb, t, 0, size)
        pinfo.cols.info = "Direct screen frame"
    else
        root:add(f.kind, "unknown")
        root:add_proto_expert_info(e.unknown)
        pinfo.cols.info = "Not a lane frame (" .. size .. " bytes)"
    end
end

DissectorTable.get("wtap_encap"):add(wtap_encaps.USER0, lane)
