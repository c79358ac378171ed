<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CustomPanel</name>
    <message>
        <source>帧</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>十六进制字节，如 55 D5 44 00 00 00 01 00 00 00 00 D1 00 00</source>
        <translation>Hexadecimal bytes, such as 55 D5 44 00 00 00 01 00 00 00 00 D1 00 00</translation>
    </message>
    <message>
        <source>补全控制器帧的长度和两个CRC</source>
        <translation>Complete the length and the two CRCs of a controller frame</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source> 毫秒</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>重复发送</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>按钮名</source>
        <translation>Button name</translation>
    </message>
    <message>
        <source>保存为按钮</source>
        <translation>Save as button</translation>
    </message>
    <message>
        <source>已存按钮</source>
        <translation>Saved buttons</translation>
    </message>
    <message>
        <source>屏幕与语音文字(只用于这里的按钮)</source>
        <translation>Screen and voice texts (only for the buttons here)</translation>
    </message>
    <message>
        <source>用途</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>显示屏</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>语音1</source>
        <translation>Voice 1</translation>
    </message>
    <message>
        <source>语音2</source>
        <translation>Voice 2</translation>
    </message>
    <message>
        <source>恢复示例</source>
        <translation>Restore examples</translation>
    </message>
</context>
<context>
    <name>DiscoveryDialog</name>
    <message>
        <source>%1  %2 %3×%4 %5 帧/秒</source>
        <translation>%1  %2 %3×%4 %5 fps</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>-报告.html</source>
        <translation>-report.html</translation>
    </message>
    <message>
        <source>报告 (*.html)</source>
        <translation>Report (*.html)</translation>
    </message>
</context>
<context>
    <name>JournalCharts</name>
    <message>
        <source>各置信度识别次数（每档 %1，标的是档的起点）</source>
        <translation>Reads per confidence (bands of %1, labelled by where each starts)</translation>
    </message>
    <message>
        <source>置信度</source>
        <translation>Confidence</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>其他 %1 种 %2</source>
        <translation>%1 others %2</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>样本不足</source>
        <translation>too few reads</translation>
    </message>
    <message>
        <source>（未命名车道）</source>
        <translation>(unnamed lane)</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>识别次数</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>错误识别</source>
        <translation>Wrong reads</translation>
    </message>
    <message>
        <source>识别准确率</source>
        <translation>Read accuracy</translation>
    </message>
    <message>
        <source>每小时识别次数</source>
        <translation>Reads per hour</translation>
    </message>
    <message>
        <source>全站</source>
        <translation>Whole site</translation>
    </message>
    <message>
        <source>其他（%1 种）</source>
        <translation>Others (%1)</translation>
    </message>
    <message>
        <source>各车牌颜色识别次数</source>
        <translation>Reads per plate colour</translation>
    </message>
    <message>
        <source>车牌颜色</source>
        <translation>Plate colour</translation>
    </message>
</context>
<context>
    <name>JournalControls</name>
    <message>
        <source>打开或新建车牌记录</source>
        <translation>Open or create a plate journal</translation>
    </message>
    <message>
        <source>车牌记录 (*.journal);;所有文件 (*)</source>
        <translation>Plate journals (*.journal);;All files (*)</translation>
    </message>
    <message>
        <source>车牌记录 %1 的磁盘 %2 秒没有响应，%3 条车牌未能写入。</source>
        <translation>The disk of plate journal %1 did not answer for %2 s; %3 plates could not be written.</translation>
    </message>
    <message>
        <source>车牌记录已停止，调试程序照常工作。</source>
        <translation>The plate journal has stopped; the console goes on working.</translation>
    </message>
</context>
<context>
    <name>JournalMenu</name>
    <message>
        <source>打开车牌记录</source>
        <translation>Open a plate journal</translation>
    </message>
    <message>
        <source>车牌记录 (*.journal);;所有文件 (*)</source>
        <translation>Plate journals (*.journal);;All files (*)</translation>
    </message>
    <message>
        <source>历史记录…</source>
        <translation>History…</translation>
    </message>
    <message>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>生成报告…</source>
        <translation>Make report…</translation>
    </message>
</context>
<context>
    <name>JournalReport</name>
    <message>
        <source>图片名无效</source>
        <translation>not a picture name of the journal</translation>
    </message>
    <message>
        <source>（无图片）</source>
        <translation>(no picture)</translation>
    </message>
    <message>
        <source>（图片无法读取：%1）</source>
        <translation>(picture cannot be read: %1)</translation>
    </message>
    <message>
        <source>这段时间没有识别记录。</source>
        <translation>No reads in this period.</translation>
    </message>
    <message>
        <source>共识别 &lt;b&gt;%1&lt;/b&gt; 次，其中错误 &lt;b&gt;%2&lt;/b&gt; 次</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; reads, &lt;b&gt;%2&lt;/b&gt; of them wrong</translation>
    </message>
    <message>
        <source>，识别准确率 &lt;b&gt;%1 %&lt;/b&gt;</source>
        <translation>, read accuracy &lt;b&gt;%1 %&lt;/b&gt;</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>（未填写）</source>
        <translation>(not given)</translation>
    </message>
    <message>
        <source>&lt;h1&gt;车牌识别报告&lt;/h1&gt;
&lt;p class=&quot;headline&quot;&gt;%1&lt;/p&gt;
</source>
        <translation>&lt;h1&gt;Plate recognition report&lt;/h1&gt;
&lt;p class=&quot;headline&quot;&gt;%1&lt;/p&gt;
</translation>
    </message>
    <message>
        <source> 至 </source>
        <translation> to </translation>
    </message>
    <message>
        <source>（无识别记录）</source>
        <translation>(no reads)</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>安装人员</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>相机地址</source>
        <translation>Camera address</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>时段</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>范围</source>
        <translation>Scope</translation>
    </message>
    <message>
        <source>全部记录</source>
        <translation>All reads</translation>
    </message>
    <message>
        <source>生成时间</source>
        <translation>Made at</translation>
    </message>
    <message>
        <source>&lt;/table&gt;
&lt;h2&gt;统计&lt;/h2&gt;
</source>
        <translation>&lt;/table&gt;
&lt;h2&gt;Statistics&lt;/h2&gt;
</translation>
    </message>
    <message>
        <source>识别次数</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>错误识别</source>
        <translation>Wrong reads</translation>
    </message>
    <message>
        <source>识别准确率</source>
        <translation>Read accuracy</translation>
    </message>
    <message>
        <source>每小时识别次数</source>
        <translation>Reads per hour</translation>
    </message>
    <message>
        <source>手动触发响应（次数）</source>
        <translation>Re-trigger answers (count)</translation>
    </message>
    <message>
        <source>手动触发响应时间中位数</source>
        <translation>Re-trigger answer time, median</translation>
    </message>
    <message>
        <source>手动触发响应时间 95% 分位</source>
        <translation>Re-trigger answer time, 95th percentile</translation>
    </message>
    <message>
        <source>各车牌颜色</source>
        <translation>Plate colours</translation>
    </message>
    <message>
        <source>各车道</source>
        <translation>Lanes</translation>
    </message>
    <message>
        <source>&lt;p class=&quot;note&quot;&gt;车牌记录：%1&lt;/p&gt;
</source>
        <translation>&lt;p class=&quot;note&quot;&gt;Plate journal: %1&lt;/p&gt;
</translation>
    </message>
    <message>
        <source>&lt;h2&gt;错误识别（%1）&lt;/h2&gt;
</source>
        <translation>&lt;h2&gt;Wrong reads (%1)&lt;/h2&gt;
</translation>
    </message>
    <message>
        <source>&lt;p&gt;没有错误识别。&lt;/p&gt;
</source>
        <translation>&lt;p&gt;No wrong reads.&lt;/p&gt;
</translation>
    </message>
    <message>
        <source>记录号、时间</source>
        <translation>Number, time</translation>
    </message>
    <message>
        <source>识别车牌 → 真实车牌</source>
        <translation>Read plate → true plate</translation>
    </message>
    <message>
        <source>置信度</source>
        <translation>Confidence</translation>
    </message>
    <message>
        <source>场景图片</source>
        <translation>Scene picture</translation>
    </message>
    <message>
        <source>车牌图片</source>
        <translation>Plate picture</translation>
    </message>
    <message>
        <source>&lt;h2&gt;全部识别记录（%1）&lt;/h2&gt;
</source>
        <translation>&lt;h2&gt;All reads (%1)&lt;/h2&gt;
</translation>
    </message>
    <message>
        <source>记录号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>车牌</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>触发响应</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>更正/真实车牌</source>
        <translation>Corrected/true plate</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>wrong</translation>
    </message>
    <message>
        <source>正确</source>
        <translation>right</translation>
    </message>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>时间 %1 至 %2</source>
        <translation>time %1 to %2</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>the start</translation>
    </message>
    <message>
        <source>现在</source>
        <translation>now</translation>
    </message>
    <message>
        <source>车牌含“%1”</source>
        <translation>plate contains &quot;%1&quot;</translation>
    </message>
    <message>
        <source>无法写入报告 %1：%2</source>
        <translation>Cannot write the report %1: %2</translation>
    </message>
    <message>
        <source>车牌识别报告</source>
        <translation>Plate recognition report</translation>
    </message>
    <message>
        <source>错误识别（%1）</source>
        <translation>Wrong reads (%1)</translation>
    </message>
    <message>
        <source>全部识别记录（%1）</source>
        <translation>All reads (%1)</translation>
    </message>
</context>
<context>
    <name>PictureDialog</name>
    <message>
        <source>（无图片）</source>
        <translation>(no picture)</translation>
    </message>
    <message>
        <source>（图片名无效）</source>
        <translation>(not a picture name of the journal)</translation>
    </message>
    <message>
        <source>图片无法读取：%1
%2</source>
        <translation>The picture cannot be read: %1
%2</translation>
    </message>
</context>
<context>
    <name>PictureFiles</name>
    <message>
        <source>写入图片文件%1出错:%2</source>
        <translation>Error writing picture file %1: %2</translation>
    </message>
    <message>
        <source>显示图片文件%1出错:%2</source>
        <translation>Error showing picture file %1: %2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>搜索摄像机…</source>
        <translation>Search for cameras…</translation>
    </message>
    <message>
        <source>在网络上搜索摄像机, 选中的填入&quot;摄像机IP&quot;和视频地址</source>
        <translation>Search the network for cameras; the chosen one fills in &quot;Camera IP&quot; and the video address</translation>
    </message>
</context>
<context>
    <name>ReportJob</name>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
</context>
<context>
    <name>StatisticsDialog</name>
    <message>
        <source>时段</source>
        <translation>Period</translation>
    </message>
    <message>
        <source> 至 </source>
        <translation> to </translation>
    </message>
    <message>
        <source>识别次数</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>每小时识别次数</source>
        <translation>Reads per hour</translation>
    </message>
    <message>
        <source>错误识别</source>
        <translation>Wrong reads</translation>
    </message>
    <message>
        <source>识别准确率</source>
        <translation>Read accuracy</translation>
    </message>
    <message>
        <source>手动触发响应</source>
        <translation>Re-trigger answers</translation>
    </message>
    <message>
        <source>%1 次，中位数 %2，95% 分位 %3</source>
        <translation>%1, median %2, 95th percentile %3</translation>
    </message>
    <message>
        <source>各车牌颜色</source>
        <translation>Plate colours</translation>
    </message>
</context>
<context>
    <name>TfmVideoStream</name>
    <message>
        <source>车牌识别停车场调试程序</source>
        <translation>Car-park plate recognition console</translation>
    </message>
    <message>
        <source>摄像机IP</source>
        <translation>Camera IP</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>手动补拍</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>手动抓图</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Self-test</translation>
    </message>
    <message>
        <source>系统类型</source>
        <translation>System type</translation>
    </message>
    <message>
        <source>简易停车场--显示屏         语音</source>
        <translation>Simple car park -- screen and voice</translation>
    </message>
    <message>
        <source>标准停车场--控制器</source>
        <translation>Standard car park -- controller</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>语音类型</source>
        <translation>Voice type</translation>
    </message>
    <message>
        <source>电子语音</source>
        <translation>Speech</translation>
    </message>
    <message>
        <source>真人语音</source>
        <translation>Recorded voice</translation>
    </message>
    <message>
        <source>真人语音2</source>
        <translation>Recorded voice 2</translation>
    </message>
    <message>
        <source>屏类型</source>
        <translation>Screen type</translation>
    </message>
    <message>
        <source>一行屏</source>
        <translation>1-line screen</translation>
    </message>
    <message>
        <source>二行屏</source>
        <translation>2-line screen</translation>
    </message>
    <message>
        <source>三行屏</source>
        <translation>3-line screen</translation>
    </message>
    <message>
        <source>四行屏</source>
        <translation>4-line screen</translation>
    </message>
    <message>
        <source>显示屏</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>语音1</source>
        <translation>Voice 1</translation>
    </message>
    <message>
        <source>语音2</source>
        <translation>Voice 2</translation>
    </message>
    <message>
        <source>开闸</source>
        <translation>Open gate</translation>
    </message>
    <message>
        <source>读智能卡</source>
        <translation>Read card</translation>
    </message>
    <message>
        <source>数字屏</source>
        <translation>Count screen</translation>
    </message>
    <message>
        <source>关闸</source>
        <translation>Close gate</translation>
    </message>
    <message>
        <source>抓拍图片</source>
        <translation>Scene picture</translation>
    </message>
    <message>
        <source>车牌图片</source>
        <translation>Plate picture</translation>
    </message>
</context>
<context>
    <name>parklane::CameraLinks</name>
    <message>
        <source>虚拟摄像机</source>
        <translation>virtual camera</translation>
    </message>
    <message>
        <source>TCP 串口服务器 端口 %1</source>
        <translation>TCP serial device server port %1</translation>
    </message>
    <message>
        <source>串口 %1 %2 %3</source>
        <translation>serial port %1 %2 %3</translation>
    </message>
    <message>
        <source>摄像机插件 %1</source>
        <translation>camera plugin %1</translation>
    </message>
</context>
<context>
    <name>parklane::CheckRunner</name>
    <message>
        <source>通过</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>不通过</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>运行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>未运行</source>
        <translation>Not run</translation>
    </message>
    <message>
        <source>这条链路没有摄像机</source>
        <translation>this link has no camera</translation>
    </message>
    <message>
        <source>需要操作员回答</source>
        <translation>needs an answer from the operator</translation>
    </message>
    <message>
        <source>%1 ms 内只读到 %2 个车牌,要 %3 个</source>
        <translation>only %2 of %3 plates read within %1 ms</translation>
    </message>
    <message>
        <source>%1 ms 内没有抓到图</source>
        <translation>no snapshot within %1 ms</translation>
    </message>
    <message>
        <source>抓图只有 %1 字节,要至少 %2 字节</source>
        <translation>snapshot is only %1 bytes, at least %2 bytes wanted</translation>
    </message>
    <message>
        <source>抓图 %1 字节</source>
        <translation>snapshot %1 bytes</translation>
    </message>
    <message>
        <source>%1 s 内没有发送完</source>
        <translation>not all sent within %1 s</translation>
    </message>
    <message>
        <source>按本车道的设置,这条命令不发送任何帧</source>
        <translation>with this lane&apos;s settings, this command sends no frames</translation>
    </message>
    <message>
        <source>%1 ms 内没有回复</source>
        <translation>no reply within %1 ms</translation>
    </message>
    <message>
        <source>%1 ms 内没有收到应答(等待:%2%3)</source>
        <translation>no reply within %1 ms (waiting for: %2%3)</translation>
    </message>
    <message>
        <source>;收到:%1</source>
        <translation>; received: %1</translation>
    </message>
    <message>
        <source>不该有应答,却收到:%1</source>
        <translation>no reply expected, but received: %1</translation>
    </message>
    <message>
        <source>%1 个车牌中有 %2 个置信度低于 %3</source>
        <translation>%2 of %1 plates have a confidence below %3</translation>
    </message>
    <message>
        <source>摄像机不知道真实车牌,读准率无从得知</source>
        <translation>the camera does not know the true plates, so the read accuracy cannot be known</translation>
    </message>
    <message>
        <source>读准率 %1%,要至少 %2%</source>
        <translation>read accuracy %1%, at least %2% wanted</translation>
    </message>
    <message>
        <source>线路已断开</source>
        <translation>the line is down</translation>
    </message>
    <message>
        <source>线路已断开:%1</source>
        <translation>the line is down: %1</translation>
    </message>
</context>
<context>
    <name>parklane::ChecklistPanel</name>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>调试清单</source>
        <translation>Commissioning checklist</translation>
    </message>
    <message>
        <source>打开清单…</source>
        <translation>Open checklist…</translation>
    </message>
    <message>
        <source>默认清单</source>
        <translation>Default checklist</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>步骤</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>证据</source>
        <translation>Evidence</translation>
    </message>
    <message>
        <source>全部运行</source>
        <translation>Run all</translation>
    </message>
    <message>
        <source>运行此步</source>
        <translation>Run this step</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不通过</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>车场</source>
        <translation>Car park</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>安装人员</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>交接报告…</source>
        <translation>Handover report…</translation>
    </message>
    <message>
        <source>%1 版本 %2</source>
        <translation>%1 version %2</translation>
    </message>
    <message>
        <source>无法读取调试清单 %1:%2</source>
        <translation>Cannot read the checklist %1: %2</translation>
    </message>
    <message>
        <source>问题:%1</source>
        <translation>Question: %1</translation>
    </message>
    <message>
        <source>应答时间 %1 ms</source>
        <translation>Reply time %1 ms</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>车牌:%1</source>
        <translation>Plates: %1</translation>
    </message>
    <message>
        <source>备注:%1</source>
        <translation>Note: %1</translation>
    </message>
    <message>
        <source>交接报告没有写成:%1</source>
        <translation>The handover report was not written: %1</translation>
    </message>
    <message>
        <source>打开调试清单</source>
        <translation>Open commissioning checklist</translation>
    </message>
    <message>
        <source>调试清单 (*.toml)</source>
        <translation>Commissioning checklists (*.toml)</translation>
    </message>
    <message>
        <source>交接报告</source>
        <translation>Handover report</translation>
    </message>
    <message>
        <source>交接报告 (*.html *.pdf)</source>
        <translation>Handover reports (*.html *.pdf)</translation>
    </message>
    <message>
        <source>调试</source>
        <translation>Commissioning</translation>
    </message>
    <message>
        <source>调试清单…</source>
        <translation>Commissioning checklist…</translation>
    </message>
</context>
<context>
    <name>parklane::CustomPanel</name>
    <message>
        <source>一行屏</source>
        <translation>1-line screen</translation>
    </message>
    <message>
        <source>二行屏(直连) 第1行</source>
        <translation>2-line screen (direct) line 1</translation>
    </message>
    <message>
        <source>二行屏(直连) 第2行</source>
        <translation>2-line screen (direct) line 2</translation>
    </message>
    <message>
        <source>三行屏(直连) 第1行</source>
        <translation>3-line screen (direct) line 1</translation>
    </message>
    <message>
        <source>三行屏(直连) 第2行</source>
        <translation>3-line screen (direct) line 2</translation>
    </message>
    <message>
        <source>三行屏(直连) 第3行</source>
        <translation>3-line screen (direct) line 3</translation>
    </message>
    <message>
        <source>四行屏(直连) 第1行</source>
        <translation>4-line screen (direct) line 1</translation>
    </message>
    <message>
        <source>四行屏(直连) 第2行</source>
        <translation>4-line screen (direct) line 2</translation>
    </message>
    <message>
        <source>四行屏(直连) 第3行</source>
        <translation>4-line screen (direct) line 3</translation>
    </message>
    <message>
        <source>四行屏(直连) 第4行</source>
        <translation>4-line screen (direct) line 4</translation>
    </message>
    <message>
        <source>二行屏(控制器) 第1行</source>
        <translation>2-line screen (controller) line 1</translation>
    </message>
    <message>
        <source>二行屏(控制器) 第2行</source>
        <translation>2-line screen (controller) line 2</translation>
    </message>
    <message>
        <source>三行屏(控制器) 第1行</source>
        <translation>3-line screen (controller) line 1</translation>
    </message>
    <message>
        <source>三行屏(控制器) 第2行</source>
        <translation>3-line screen (controller) line 2</translation>
    </message>
    <message>
        <source>三行屏(控制器) 第3行</source>
        <translation>3-line screen (controller) line 3</translation>
    </message>
    <message>
        <source>语音1 电子语音(直连)</source>
        <translation>Voice 1 speech (direct)</translation>
    </message>
    <message>
        <source>语音1 电子语音(控制器)</source>
        <translation>Voice 1 speech (controller)</translation>
    </message>
    <message>
        <source>语音1 车牌(直连)</source>
        <translation>Voice 1 plate (direct)</translation>
    </message>
    <message>
        <source>语音1 车牌(控制器)</source>
        <translation>Voice 1 plate (controller)</translation>
    </message>
    <message>
        <source>语音2 电子语音(直连)</source>
        <translation>Voice 2 speech (direct)</translation>
    </message>
    <message>
        <source>语音2 电子语音(控制器)</source>
        <translation>Voice 2 speech (controller)</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hexadecimal</translation>
    </message>
    <message>
        <source>%1 到 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1 (%2 字节)</source>
        <translation>%1 (%2 bytes)</translation>
    </message>
    <message>
        <source>%1: 正在重复，已发送 %2 次，应答 %3 次</source>
        <translation>%1: repeating, sent %2 times, %3 answers</translation>
    </message>
    <message>
        <source>%1: 正在重复，已发送 %2 次</source>
        <translation>%1: repeating, sent %2 times</translation>
    </message>
    <message>
        <source>%1: 重复已停止</source>
        <translation>%1: repeat stopped</translation>
    </message>
    <message>
        <source>%1: 重复已停止: %2</source>
        <translation>%1: repeat stopped: %2</translation>
    </message>
    <message>
        <source>%1: 正在重复</source>
        <translation>%1: repeating</translation>
    </message>
    <message>
        <source>当前帧</source>
        <translation>Current frame</translation>
    </message>
    <message>
        <source>按钮保存在 %1，可复制到另一台电脑的同一位置</source>
        <translation>The buttons are saved in %1; they can be copied to the same place on another computer</translation>
    </message>
    <message>
        <source>按钮文件 %1 无法使用: %2</source>
        <translation>The button file %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>每 %1 毫秒</source>
        <translation>Every %1 ms</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>帧 %1</source>
        <translation>Frame %1</translation>
    </message>
    <message>
        <source>按钮文件 %1 无法使用: %2。为免覆盖它，新按钮没有保存；请修正或移走该文件。</source>
        <translation>The button file %1 cannot be used: %2. So as not to overwrite it, the new button was not saved; fix or move that file.</translation>
    </message>
    <message>
        <source>按钮没有保存: 写入 %1 失败: %2</source>
        <translation>The button was not saved: writing %1 failed: %2</translation>
    </message>
    <message>
        <source>按钮文件 %1 无法使用: %2。按钮没有删除。</source>
        <translation>The button file %1 cannot be used: %2. The button was not deleted.</translation>
    </message>
    <message>
        <source>按钮没有删除: 写入 %1 失败: %2</source>
        <translation>The button was not deleted: writing %1 failed: %2</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom frames</translation>
    </message>
    <message>
        <source>一行屏(直连)</source>
        <translation>1-line screen (direct)</translation>
    </message>
    <message>
        <source>二行屏(直连)</source>
        <translation>2-line screen (direct)</translation>
    </message>
    <message>
        <source>三行屏(直连)</source>
        <translation>3-line screen (direct)</translation>
    </message>
    <message>
        <source>四行屏(直连)</source>
        <translation>4-line screen (direct)</translation>
    </message>
    <message>
        <source>一行屏(控制器)</source>
        <translation>1-line screen (controller)</translation>
    </message>
    <message>
        <source>二行屏(控制器)</source>
        <translation>2-line screen (controller)</translation>
    </message>
    <message>
        <source>三行屏(控制器)</source>
        <translation>3-line screen (controller)</translation>
    </message>
    <message>
        <source>电子语音(直连)</source>
        <translation>Speech (direct)</translation>
    </message>
    <message>
        <source>真人语音(直连)</source>
        <translation>Recorded voice (direct)</translation>
    </message>
    <message>
        <source>真人语音2(直连)</source>
        <translation>Recorded voice 2 (direct)</translation>
    </message>
    <message>
        <source>电子语音(控制器)</source>
        <translation>Speech (controller)</translation>
    </message>
    <message>
        <source>真人语音(控制器)</source>
        <translation>Recorded voice (controller)</translation>
    </message>
    <message>
        <source>真人语音2(控制器)</source>
        <translation>Recorded voice 2 (controller)</translation>
    </message>
    <message>
        <source>开闸(控制器)</source>
        <translation>Open gate (controller)</translation>
    </message>
    <message>
        <source>关闸(控制器)</source>
        <translation>Close gate (controller)</translation>
    </message>
    <message>
        <source>读卡(控制器)</source>
        <translation>Read card (controller)</translation>
    </message>
    <message>
        <source>任意控制器帧</source>
        <translation>Any controller frame</translation>
    </message>
    <message>
        <source>控制器地址</source>
        <translation>Controller address</translation>
    </message>
    <message>
        <source>语音板地址</source>
        <translation>Voice board address</translation>
    </message>
    <message>
        <source>屏号</source>
        <translation>Screen code</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>第1行代码</source>
        <translation>Line 1 code</translation>
    </message>
    <message>
        <source>第1行</source>
        <translation>Line 1</translation>
    </message>
    <message>
        <source>第2行代码</source>
        <translation>Line 2 code</translation>
    </message>
    <message>
        <source>第2行</source>
        <translation>Line 2</translation>
    </message>
    <message>
        <source>第3行代码</source>
        <translation>Line 3 code</translation>
    </message>
    <message>
        <source>第3行</source>
        <translation>Line 3</translation>
    </message>
    <message>
        <source>第4行代码</source>
        <translation>Line 4 code</translation>
    </message>
    <message>
        <source>第4行</source>
        <translation>Line 4</translation>
    </message>
    <message>
        <source>播报文字</source>
        <translation>Spoken text</translation>
    </message>
    <message>
        <source>命令字</source>
        <translation>Command byte</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Argument</translation>
    </message>
    <message>
        <source>播放个数</source>
        <translation>Number to play</translation>
    </message>
    <message>
        <source>语音代码</source>
        <translation>Voice codes</translation>
    </message>
    <message>
        <source>数据(十六进制)</source>
        <translation>Data (hexadecimal)</translation>
    </message>
    <message>
        <source>没有字节</source>
        <translation>No bytes</translation>
    </message>
</context>
<context>
    <name>parklane::DeviceLink</name>
    <message>
        <source>连接超时（%1 秒内无应答）</source>
        <translation>connection timed out (no answer within %1 s)</translation>
    </message>
    <message>
        <source>串口 %1 %2 %3</source>
        <translation>serial port %1 %2 %3</translation>
    </message>
    <message>
        <source>摄像机IP为空</source>
        <translation>the camera IP is empty</translation>
    </message>
    <message>
        <source>串口出错: %1</source>
        <translation>serial port error: %1</translation>
    </message>
    <message>
        <source>对方已关闭连接</source>
        <translation>the peer closed the connection</translation>
    </message>
    <message>
        <source>无法连接 %1: %2</source>
        <translation>cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>%1 的连接已断开: %2，正在自动重连，这些字节没有发出</source>
        <translation>the connection of %1 is lost: %2; reconnecting by itself, these bytes were not sent</translation>
    </message>
    <message>
        <source>%1 发送受阻: 已有 %2 字节超过 %3 秒未发出，这些字节没有发出</source>
        <translation>%1 is stalled: %2 bytes have not gone out for over %3 s; these bytes were not sent</translation>
    </message>
    <message>
        <source>%1 发送失败: %2</source>
        <translation>%1 send failed: %2</translation>
    </message>
    <message>
        <source>串口已断开（线路挂断或适配器被拔出）</source>
        <translation>the serial port is gone (line hung up or adapter pulled out)</translation>
    </message>
    <message>
        <source>连接被拒绝（对方的这个端口没有程序在接受连接）</source>
        <translation>connection refused (nothing accepts connections on that port)</translation>
    </message>
    <message>
        <source>找不到这个主机</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>没有使用网络的权限</source>
        <translation>no permission to use the network</translation>
    </message>
    <message>
        <source>系统资源不足，无法建立连接</source>
        <translation>not enough system resources to make the connection</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>connection timed out</translation>
    </message>
    <message>
        <source>网络出错（网络或主机不可达，或网线已断开）</source>
        <translation>network error (network or host unreachable, or the cable is unplugged)</translation>
    </message>
    <message>
        <source>本机不支持这种地址</source>
        <translation>this machine does not support such an address</translation>
    </message>
    <message>
        <source>设备不存在（适配器是否已插好？）</source>
        <translation>no such device (is the adapter plugged in?)</translation>
    </message>
    <message>
        <source>没有权限，或正被其他程序占用</source>
        <translation>no permission, or in use by another program</translation>
    </message>
    <message>
        <source>串口已经打开</source>
        <translation>the serial port is already open</translation>
    </message>
    <message>
        <source>串口没有打开</source>
        <translation>the serial port is not open</translation>
    </message>
    <message>
        <source>写串口出错</source>
        <translation>error writing to the serial port</translation>
    </message>
    <message>
        <source>读串口出错</source>
        <translation>error reading from the serial port</translation>
    </message>
    <message>
        <source>串口不可用（适配器被拔出？）</source>
        <translation>the serial port is unavailable (adapter pulled out?)</translation>
    </message>
    <message>
        <source>串口不支持这项操作或设置</source>
        <translation>the serial port does not support this operation or setting</translation>
    </message>
    <message>
        <source>串口操作超时</source>
        <translation>serial port operation timed out</translation>
    </message>
    <message>
        <source>无法打开串口 %1: %2</source>
        <translation>cannot open serial port %1: %2</translation>
    </message>
    <message>
        <source>这是一个目录，不是串口</source>
        <translation>this is a folder, not a serial port</translation>
    </message>
    <message>
        <source>这是一个普通文件，不是串口</source>
        <translation>this is a regular file, not a serial port</translation>
    </message>
    <message>
        <source>没有权限。请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录</source>
        <translation>no permission. Add the current user to the dialout group (sudo usermod -aG dialout $USER), then log in again</translation>
    </message>
    <message>
        <source>正被其他程序占用</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>不支持波特率 %1（%2）</source>
        <translation>baud rate %1 not supported (%2)</translation>
    </message>
    <message>
        <source>不支持线路格式 %1（%2）</source>
        <translation>line format %1 not supported (%2)</translation>
    </message>
</context>
<context>
    <name>parklane::DiscoveryDialog</name>
    <message>
        <source>搜索摄像机</source>
        <translation>Search for cameras</translation>
    </message>
    <message>
        <source>留空则组播搜索；或地址、范围，如 192.168.1.10-50</source>
        <translation>Empty: multicast search; or addresses and ranges, such as 192.168.1.10-50</translation>
    </message>
    <message>
        <source>所有网络接口</source>
        <translation>All network interfaces</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>记住</source>
        <translation>Remember</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>Search range</translation>
    </message>
    <message>
        <source>网络接口</source>
        <translation>Network interface</translation>
    </message>
    <message>
        <source>等待回复</source>
        <translation>Wait for answers</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>时钟偏差</source>
        <translation>Clock offset</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>视频配置</source>
        <translation>Video profile</translation>
    </message>
    <message>
        <source>视频地址</source>
        <translation>Video address</translation>
    </message>
    <message>
        <source>已拒绝 %1 的回复：%2</source>
        <translation>Refused the answer of %1: %2</translation>
    </message>
    <message>
        <source>没有摄像机回答</source>
        <translation>No camera answered</translation>
    </message>
    <message numerus="yes">
        <source>找到 %n 台摄像机</source>
        <translation>
            <numerusform>Found %n camera</numerusform>
            <numerusform>Found %n cameras</numerusform>
        </translation>
    </message>
    <message>
        <source>搜索范围无效：%1</source>
        <translation>Invalid search range: %1</translation>
    </message>
    <message>
        <source>正在搜索…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>正在读取…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>摄像机时钟与本机相差超过 %1 秒，抓拍时间会出错</source>
        <translation>The camera&apos;s clock is more than %1 s off this computer&apos;s; capture times will be wrong</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>可用</source>
        <translation>available</translation>
    </message>
    <message>
        <source>：请填写用户名和密码后重新搜索</source>
        <translation>: give the user name and password and search again</translation>
    </message>
    <message>
        <source>本机没有密钥存储</source>
        <translation>This computer has no key store</translation>
    </message>
    <message>
        <source>正在保存用户名和密码…</source>
        <translation>Saving the user name and password…</translation>
    </message>
    <message>
        <source>无法记住用户名和密码: %1。取消勾选&quot;记住&quot;后再按&quot;使用&quot;，或开启系统的密钥存储。</source>
        <translation>Cannot remember the user name and password: %1. Untick &quot;Remember&quot; and press &quot;Use&quot; again, or turn on the system&apos;s key store.</translation>
    </message>
</context>
<context>
    <name>parklane::FrameRepeat</name>
    <message>
        <source>车道已关闭</source>
        <translation>the lane is closed</translation>
    </message>
    <message>
        <source>连接已断开</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <source>线路已断开</source>
        <translation>the line is down</translation>
    </message>
    <message>
        <source>线路已断开: %1</source>
        <translation>the line is down: %1</translation>
    </message>
</context>
<context>
    <name>parklane::HandoverReport</name>
    <message>
        <source>问题:%1</source>
        <translation>Question: %1</translation>
    </message>
    <message>
        <source>应答时间 %1 ms</source>
        <translation>Reply time %1 ms</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>另有 %1 帧未列出</source>
        <translation>%1 more frames not listed</translation>
    </message>
    <message>
        <source>车牌:%1</source>
        <translation>Plates: %1</translation>
    </message>
    <message>
        <source>备注:%1</source>
        <translation>Note: %1</translation>
    </message>
    <message>
        <source>通过 %1,不通过 %2,跳过 %3,未运行 %4</source>
        <translation>Passed %1, failed %2, skipped %3, not run %4</translation>
    </message>
    <message>
        <source>没有读到车牌</source>
        <translation>no plates read</translation>
    </message>
    <message>
        <source>读到 %1 个车牌,首个车牌平均 %2 ms 到达</source>
        <translation>%1 plates read, first plate after %2 ms on average</translation>
    </message>
    <message>
        <source>安装人员签字:________________ 日期:__________</source>
        <translation>Installer&apos;s signature: ________________ Date: __________</translation>
    </message>
    <message>
        <source>客户签字:________________ 日期:__________</source>
        <translation>Customer&apos;s signature: ________________ Date: __________</translation>
    </message>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>车道调试交接报告</source>
        <translation>Lane commissioning handover report</translation>
    </message>
    <message>
        <source>车场:%1</source>
        <translation>Car park: %1</translation>
    </message>
    <message>
        <source>日期:%1</source>
        <translation>Date: %1</translation>
    </message>
    <message>
        <source>安装人员:%1</source>
        <translation>Installer: %1</translation>
    </message>
    <message>
        <source>车道:%1</source>
        <translation>Lane: %1</translation>
    </message>
    <message>
        <source>链路:%1</source>
        <translation>Link: %1</translation>
    </message>
    <message>
        <source>调试清单:%1 版本 %2</source>
        <translation>Checklist: %1 version %2</translation>
    </message>
    <message>
        <source>开始 %1,结束 %2</source>
        <translation>Started %1, ended %2</translation>
    </message>
    <message>
        <source>车牌识别:%1</source>
        <translation>Plate recognition: %1</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>步骤</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>证据</source>
        <translation>Evidence</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>parklane::HostMain</name>
    <message>
        <source>摄像机插件已加载</source>
        <translation>the camera plugin is loaded already</translation>
    </message>
    <message>
        <source>摄像机插件未加载</source>
        <translation>the camera plugin is not loaded</translation>
    </message>
    <message>
        <source>未知的调用</source>
        <translation>unknown call</translation>
    </message>
    <message>
        <source>消息不完整</source>
        <translation>incomplete message</translation>
    </message>
</context>
<context>
    <name>parklane::HostSession</name>
    <message>
        <source>插件宿主发出了无法读取的消息</source>
        <translation>the plugin host sent a message that cannot be read</translation>
    </message>
    <message>
        <source>摄像机插件宿主被结束后没有退出</source>
        <translation>the camera plugin host did not exit after it was ended</translation>
    </message>
</context>
<context>
    <name>parklane::JournalControls</name>
    <message>
        <source>车牌记录</source>
        <translation>Plate journal</translation>
    </message>
    <message>
        <source>车牌记录…</source>
        <translation>Plate journal…</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop journal</translation>
    </message>
    <message>
        <source>车牌记录：%1</source>
        <translation>Plate journal: %1</translation>
    </message>
</context>
<context>
    <name>parklane::JpegImage</name>
    <message>
        <source>文件是符号链接；只读取普通文件</source>
        <translation>The file is a symbolic link; only a regular file is read</translation>
    </message>
    <message>
        <source>文件不是普通文件（是 FIFO、设备或套接字）</source>
        <translation>The file is not a regular file (a FIFO, a device or a socket)</translation>
    </message>
    <message>
        <source>文件有 %1 字节，作为 JPEG 图片太大（最多 %2 字节）</source>
        <translation>The file is %1 bytes, too large for a JPEG picture (at most %2)</translation>
    </message>
</context>
<context>
    <name>parklane::LaneEventView</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>事件: 车牌、连接状态、重连、图片写入错误和操作员的操作, 按时间排列</source>
        <translation>Events: plates, link states, reconnections, picture write errors and the operator&apos;s actions, in order of time</translation>
    </message>
</context>
<context>
    <name>parklane::LaneLink</name>
    <message>
        <source>未连接摄像机</source>
        <translation>Camera not connected</translation>
    </message>
    <message>
        <source>正在连接…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>%1 只连到串口设备，没有摄像机，不支持%2</source>
        <translation>%1 reaches only the serial devices, with no camera: %2 is not supported</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
</context>
<context>
    <name>parklane::LaneScene</name>
    <message>
        <source>显示屏</source>
        <translation>Screens</translation>
    </message>
    <message>
        <source>另有 %1 块单行屏</source>
        <translation>%1 more one-line screens</translation>
    </message>
    <message>
        <source>剩余车位</source>
        <translation>Free spaces</translation>
    </message>
    <message>
        <source>读卡器</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>卡号 %1</source>
        <translation>Card %1</translation>
    </message>
    <message>
        <source>无卡</source>
        <translation>No card</translation>
    </message>
    <message>
        <source>道闸 开</source>
        <translation>Gate open</translation>
    </message>
    <message>
        <source>道闸 关</source>
        <translation>Gate closed</translation>
    </message>
    <message>
        <source> (参数 %1)</source>
        <translation> (argument %1)</translation>
    </message>
    <message>
        <source>语音(板 %1)：%2</source>
        <translation>Voice (board %1): %2</translation>
    </message>
    <message>
        <source>语音：%1</source>
        <translation>Voice: %1</translation>
    </message>
</context>
<context>
    <name>parklane::LaneSession</name>
    <message>
        <source>%1 只连到串口设备，没有摄像机，不支持%2</source>
        <translation>%1 reaches only the serial devices, no camera: %2 is not available</translation>
    </message>
    <message>
        <source>车道已关闭，没有发送</source>
        <translation>The lane is closed; nothing was sent</translation>
    </message>
    <message>
        <source>开闸</source>
        <translation>opening the gate</translation>
    </message>
    <message>
        <source>手动补拍</source>
        <translation>re-trigger</translation>
    </message>
    <message>
        <source>手动抓图</source>
        <translation>snapshot</translation>
    </message>
    <message>
        <source>车牌来得太快,有车牌未显示就略过了</source>
        <translation>Plates came too fast; some were skipped without being shown</translation>
    </message>
</context>
<context>
    <name>parklane::LaneTile</name>
    <message>
        <source>无视频</source>
        <translation>No video</translation>
    </message>
    <message>
        <source>应答 %1 ms</source>
        <translation>Reply %1 ms</translation>
    </message>
    <message>
        <source>应答 —</source>
        <translation>Reply —</translation>
    </message>
    <message>
        <source>故障 %1</source>
        <translation>Faults %1</translation>
    </message>
    <message>
        <source>检查 %1/%2 通过，未完成</source>
        <translation>Checks: %1/%2 passed, not finished</translation>
    </message>
    <message>
        <source>检查 %1/%2 通过</source>
        <translation>Checks: %1/%2 passed</translation>
    </message>
    <message>
        <source>车牌 —</source>
        <translation>Plate —</translation>
    </message>
    <message>
        <source>断线 %1 · 无应答 %2 · 图片写入失败 %3 · 插件退出 %4</source>
        <translation>Line lost %1 · no reply %2 · picture write failed %3 · plugin exited %4</translation>
    </message>
</context>
<context>
    <name>parklane::LaneTimeline</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>手动补拍</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>开闸 (简易停车场, 由摄像机开闸)</source>
        <translation>Open gate (simple car park, the camera opens the gate)</translation>
    </message>
    <message>
        <source>手动抓图: %1</source>
        <translation>Snapshot: %1</translation>
    </message>
    <message>
        <source>手动抓图: 未能写入 %1</source>
        <translation>Snapshot: cannot write %1</translation>
    </message>
    <message>
        <source>保存记录: %1 行到 %2</source>
        <translation>Log saved: %1 lines to %2</translation>
    </message>
    <message>
        <source>: %1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source>%1 未连接%2</source>
        <translation>%1 not connected%2</translation>
    </message>
    <message>
        <source>%1 正在连接</source>
        <translation>%1 connecting</translation>
    </message>
    <message>
        <source>%1 已连接, 发送受阻</source>
        <translation>%1 connected, sending blocked</translation>
    </message>
    <message>
        <source>%1 已连接</source>
        <translation>%1 connected</translation>
    </message>
    <message>
        <source>%1 连接中断%2</source>
        <translation>%1 link lost%2</translation>
    </message>
    <message>
        <source>%1 重连 (第 %2 次)%3</source>
        <translation>%1 reconnecting (attempt %2)%3</translation>
    </message>
</context>
<context>
    <name>parklane::LinkControls</name>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>未连接：%1</source>
        <translation>not connected: %1</translation>
    </message>
    <message>
        <source>已连接 · 发送受阻（数据 2 秒未能发出）</source>
        <translation>connected · sending blocked (data not sent for 2 s)</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>已断开 · %1</source>
        <translation>lost · %1</translation>
    </message>
    <message>
        <source>已断开，%1 秒后重连 (第 %2 次)</source>
        <translation>lost, reconnecting in %1 s (attempt %2)</translation>
    </message>
    <message>
        <source>已断开，正在重连 (第 %1 次)</source>
        <translation>lost, reconnecting (attempt %1)</translation>
    </message>
    <message>
        <source> · 收 %1 B / 发 %2 B</source>
        <translation> · in %1 B / out %2 B</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>更换连接方式将断开当前连接。断开并改用“%1”吗？</source>
        <translation>Changing the link ends the connection. Disconnect and use &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>断开并更换</source>
        <translation>Disconnect and change</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>parklane::LinkDialog</name>
    <message>
        <source>搜索摄像机…</source>
        <translation>Search for cameras…</translation>
    </message>
    <message>
        <source>在网络上搜索摄像机, 选中的填入&quot;摄像机IP&quot;和视频地址</source>
        <translation>Search the network for cameras; the chosen one fills in &quot;Camera IP&quot; and the video address</translation>
    </message>
    <message>
        <source>随 Parklane 安装的摄像机插件; 选中即填入插件库</source>
        <translation>Camera plugins installed with Parklane; choosing one fills in the plugin library</translation>
    </message>
    <message>
        <source>已安装</source>
        <translation>Installed</translation>
    </message>
    <message>
        <source>选择已安装的插件</source>
        <translation>Choose an installed plugin</translation>
    </message>
    <message>
        <source>没有已安装的插件</source>
        <translation>No installed plugins</translation>
    </message>
    <message>
        <source>摄像机IP: %1</source>
        <translation>Camera IP: %1</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>虚拟摄像机</source>
        <translation>Virtual camera</translation>
    </message>
    <message>
        <source>TCP 串口服务器</source>
        <translation>TCP serial device server</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>摄像机插件</source>
        <translation>Camera plugin</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>无 (N)</source>
        <translation>None (N)</translation>
    </message>
    <message>
        <source>偶 (E)</source>
        <translation>Even (E)</translation>
    </message>
    <message>
        <source>奇 (O)</source>
        <translation>Odd (O)</translation>
    </message>
    <message>
        <source>标记 (M)</source>
        <translation>Mark (M)</translation>
    </message>
    <message>
        <source>空格 (S)</source>
        <translation>Space (S)</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>摄像机插件 (*.so);;所有文件 (*)</source>
        <translation>Camera plugins (*.so);;All files (*)</translation>
    </message>
    <message>
        <source>插件库</source>
        <translation>Plugin library</translation>
    </message>
    <message>
        <source>插件设置</source>
        <translation>Plugin settings</translation>
    </message>
    <message>
        <source>空</source>
        <translation>empty</translation>
    </message>
    <message>
        <source>主机为“摄像机IP”框中的地址（现为 %1）</source>
        <translation>The host is the address in the &quot;Camera IP&quot; box (now %1)</translation>
    </message>
    <message>
        <source>插件库的路径不能含有逗号</source>
        <translation>The plugin library&apos;s path cannot contain a comma</translation>
    </message>
</context>
<context>
    <name>parklane::LogFindBar</name>
    <message>
        <source>十六进制字节 (如 87 BB) 或文字</source>
        <translation>Hexadecimal bytes (such as 87 BB) or text</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>%1 处</source>
        <translation>%1 found</translation>
    </message>
    <message>
        <source>找不到字节 %1</source>
        <translation>Bytes %1 not found</translation>
    </message>
    <message>
        <source>找不到 &quot;%1&quot;, 它也不是十六进制字节</source>
        <translation>&quot;%1&quot; not found, and it is not hexadecimal bytes either</translation>
    </message>
    <message>
        <source>关闭查找 (Esc)</source>
        <translation>Close find (Esc)</translation>
    </message>
    <message>
        <source>上一个符合的行</source>
        <translation>Previous matching line</translation>
    </message>
    <message>
        <source>下一个符合的行 (回车)</source>
        <translation>Next matching line (Enter)</translation>
    </message>
    <message>
        <source>要找的十六进制字节或文字; 回车找下一个, Esc 关闭</source>
        <translation>Hexadecimal bytes or text to find; Enter finds the next, Esc closes</translation>
    </message>
</context>
<context>
    <name>parklane::LogInstrument</name>
    <message>
        <source>帧错误</source>
        <translation>Frame fault</translation>
    </message>
    <message>
        <source>选中一行记录, 这里显示它的解码</source>
        <translation>Select a line of the log to see it decoded here</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Show times</translation>
    </message>
    <message>
        <source>查找…</source>
        <translation>Find…</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>记录到文件…</source>
        <translation>Record to file…</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>文本 (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>抓包文件 pcapng (*.pcapng)</source>
        <translation>Capture file pcapng (*.pcapng)</translation>
    </message>
    <message>
        <source>保存记录</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>没有可保存的记录</source>
        <translation>Nothing to save</translation>
    </message>
    <message>
        <source>无法保存 %1: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>正在保存 %1</source>
        <translation>Saving %1</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>无法记录到文件: %1</source>
        <translation>Cannot record to file: %1</translation>
    </message>
    <message>
        <source>记录到文件已停止: %1</source>
        <translation>Recording to file stopped: %1</translation>
    </message>
    <message>
        <source>; 调试继续, 不再记录</source>
        <translation>; the console goes on without recording</translation>
    </message>
    <message>
        <source>只保存选中的 %1 行? 选&quot;否&quot;保存全部记录.</source>
        <translation>Save only the %1 selected lines? &quot;No&quot; saves the whole log.</translation>
    </message>
    <message>
        <source>清空全部 %1 行记录?</source>
        <translation>Clear all %1 lines of the log?</translation>
    </message>
    <message>
        <source>复制（含时间）</source>
        <translation>Copy with times</translation>
    </message>
    <message>
        <source>地址不符</source>
        <translation>address mismatch</translation>
    </message>
    <message>
        <source>显示命令名</source>
        <translation>Show command names</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>抓包文件</source>
        <translation>Capture file</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>已保存 %1 行记录 (%2) 到 %3</source>
        <translation>Saved %1 lines of the log (%2) to %3</translation>
    </message>
</context>
<context>
    <name>parklane::MessageLog</name>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>全选(&amp;A)</source>
        <translation>Select &amp;All</translation>
    </message>
</context>
<context>
    <name>parklane::MonitorBoard</name>
    <message>
        <source>无消息</source>
        <translation>no messages</translation>
    </message>
    <message>
        <source>控制台已离开</source>
        <translation>console gone</translation>
    </message>
</context>
<context>
    <name>parklane::MonitorSubscriber</name>
    <message>
        <source>CA 文件无法读取：%1</source>
        <translation>The CA file cannot be read: %1</translation>
    </message>
    <message>
        <source>无法启动网络线程</source>
        <translation>Cannot start the network thread</translation>
    </message>
    <message>
        <source>正在连接 %1</source>
        <translation>Connecting to %1</translation>
    </message>
    <message>
        <source>%1 拒绝登录：用户名或密码错误，或无权限</source>
        <translation>%1 refused the login: wrong user name or password, or no permission</translation>
    </message>
    <message>
        <source>%1 拒绝登录（代码 %2）</source>
        <translation>%1 refused the login (code %2)</translation>
    </message>
    <message>
        <source>已连接 %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>与 %1 的连接断开，正在重连</source>
        <translation>The link to %1 was lost; reconnecting</translation>
    </message>
    <message>
        <source>%1：%2 字节的消息过长，已丢弃</source>
        <translation>%1: a message of %2 bytes is too long and was dropped</translation>
    </message>
    <message>
        <source>消息过多，来不及显示，已丢弃</source>
        <translation>Too many messages to show in time; some were dropped</translation>
    </message>
</context>
<context>
    <name>parklane::MonitorWindow</name>
    <message>
        <source>远程监控</source>
        <translation>Remote monitor</translation>
    </message>
    <message>
        <source>已显示 %1 个车道，达到上限；其余站点和车道不再显示</source>
        <translation>%1 lanes shown, the limit; further sites and lanes are not shown</translation>
    </message>
    <message>
        <source>已拒绝 %1 条消息</source>
        <translation>%1 messages refused</translation>
    </message>
    <message>
        <source>%1（控制台已离开）</source>
        <translation>%1 (the console has left)</translation>
    </message>
    <message>
        <source>无法打开远程监控：%1</source>
        <translation>Cannot open the remote monitor: %1</translation>
    </message>
</context>
<context>
    <name>parklane::MqttPublisher</name>
    <message>
        <source>远程监控：正在连接 %1</source>
        <translation>Remote monitor: connecting to %1</translation>
    </message>
    <message>
        <source>远程监控：已连接 %1</source>
        <translation>Remote monitor: connected to %1</translation>
    </message>
    <message>
        <source>远程监控：%1，%2 秒后第 %3 次重试</source>
        <translation>Remote monitor: %1, retry %3 in %2 s</translation>
    </message>
    <message>
        <source>远程监控：%1</source>
        <translation>Remote monitor: %1</translation>
    </message>
    <message>
        <source>远程监控：%1。车道照常工作，消息留在发件箱，服务器恢复后补发。</source>
        <translation>Remote monitor: %1. The lane works as usual; messages stay in the outbox and are sent when the server is back.</translation>
    </message>
    <message>
        <source>远程监控的发件箱已满（上限 %1 MB），</source>
        <translation>The remote monitor&apos;s outbox is full (limit %1 MB); </translation>
    </message>
    <message>
        <source>丢弃了最早的 %1 张图片</source>
        <translation>dropped the oldest %1 pictures</translation>
    </message>
    <message>
        <source>和 %1 条消息</source>
        <translation> and %1 messages</translation>
    </message>
    <message>
        <source>丢弃了最早的 %1 条消息</source>
        <translation>dropped the oldest %1 messages</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>parklane::NoticeBox</name>
    <message>
        <source>%1 (共%2次)</source>
        <translation>%1 (%2 times)</translation>
    </message>
    <message>
        <source>……另有%1条</source>
        <translation>…and %1 more</translation>
    </message>
</context>
<context>
    <name>parklane::PluginCamera</name>
    <message>
        <source>（插件的错误输出太快，略去 %1 段）</source>
        <translation>(the plugin&apos;s error output came too fast; %1 pieces left out)</translation>
    </message>
    <message>
        <source>摄像机插件宿主的应答不完整</source>
        <translation>the camera plugin host&apos;s answer is incomplete</translation>
    </message>
    <message>
        <source>摄像机插件已退出: </source>
        <translation>the camera plugin has ended: </translation>
    </message>
    <message>
        <source>摄像机插件 %1</source>
        <translation>camera plugin %1</translation>
    </message>
    <message>
        <source>找不到摄像机插件宿主程序 %1</source>
        <translation>the camera plugin host program %1 is not found</translation>
    </message>
    <message>
        <source>调用 %1 超过 %2 秒没有应答</source>
        <translation>call %1 has not answered for over %2 s</translation>
    </message>
</context>
<context>
    <name>parklane::RemotePublishing</name>
    <message>
        <source>远程监控未启动：%1</source>
        <translation>Remote monitoring did not start: %1</translation>
    </message>
</context>
<context>
    <name>parklane::SettingsDialog</name>
    <message>
        <source>无法读取文件 %1</source>
        <translation>Cannot read the file %1</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>把车牌和车道状态发布到 MQTT 服务器</source>
        <translation>Publish plates and the lane&apos;s state to an MQTT broker</translation>
    </message>
    <message>
        <source>每个车牌和车道的连接状态都先存入发件箱，服务器确认收到后才删除</source>
        <translation>Every plate and the lane&apos;s link state is kept in the outbox first, and removed only once the broker has acknowledged it</translation>
    </message>
    <message>
        <source>mqtt://主机:1883 或 mqtts://主机:8883</source>
        <translation>mqtt://host:1883 or mqtts://host:8883</translation>
    </message>
    <message>
        <source>mqtt:// 或 mqtts://（TLS），端口默认 1883 和 8883；不要在地址里写密码</source>
        <translation>mqtt:// or mqtts:// (TLS), ports 1883 and 8883 by default; no password in the address</translation>
    </message>
    <message>
        <source>服务器要求登录时的用户名</source>
        <translation>The user name, when the broker asks for a login</translation>
    </message>
    <message>
        <source>服务器地址</source>
        <translation>Broker address</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>留空则沿用系统密钥库中保存的密码</source>
        <translation>Leave empty to keep the password in the system&apos;s secret store</translation>
    </message>
    <message>
        <source>只保存在系统密钥库中，不写入 parklane.ini</source>
        <translation>Kept only in the system&apos;s secret store, never in parklane.ini</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>可选：第一行为密码的文件</source>
        <translation>Optional: a file whose first line is the password</translation>
    </message>
    <message>
        <source>填写后密码从这个文件读取，不再用系统密钥库</source>
        <translation>When given, the password is read from this file instead of the system&apos;s secret store</translation>
    </message>
    <message>
        <source>密码文件</source>
        <translation>Password file</translation>
    </message>
    <message>
        <source>选择密码文件</source>
        <translation>Choose the password file</translation>
    </message>
    <message>
        <source>mqtts:// 用；留空则用系统的 CA</source>
        <translation>For mqtts://; empty: the system&apos;s CAs</translation>
    </message>
    <message>
        <source>签发服务器证书的 CA 证书（PEM）</source>
        <translation>The CA certificate (PEM) that signed the broker&apos;s certificate</translation>
    </message>
    <message>
        <source>CA 证书</source>
        <translation>CA certificate</translation>
    </message>
    <message>
        <source>选择 CA 证书（PEM）</source>
        <translation>Choose the CA certificate (PEM)</translation>
    </message>
    <message>
        <source>本控制台在服务器上的客户端标识</source>
        <translation>This console&apos;s client id at the broker</translation>
    </message>
    <message>
        <source>留空则每次启动时生成</source>
        <translation>Empty: one is made at each start</translation>
    </message>
    <message>
        <source>客户端标识</source>
        <translation>Client id</translation>
    </message>
    <message>
        <source>发送图片</source>
        <translation>Send pictures</translation>
    </message>
    <message>
        <source>每个车牌的图片也作为单独的消息发送</source>
        <translation>Each plate&apos;s pictures are sent too, as messages of their own</translation>
    </message>
    <message>
        <source>主题 parklane/站点/车道/… 中的站点名称；留空用默认名称</source>
        <translation>The site&apos;s name in the topics parklane/SITE/LANE/…; empty: the default</translation>
    </message>
    <message>
        <source>站点名称</source>
        <translation>Site name</translation>
    </message>
    <message>
        <source>主题中的车道名称</source>
        <translation>The lane&apos;s name in the topics</translation>
    </message>
    <message>
        <source>车道名称</source>
        <translation>Lane name</translation>
    </message>
    <message>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <source>监控窗口中，车道这么久没有消息就显示为红色</source>
        <translation>In the monitor, a lane heard of nothing this long is shown in red</translation>
    </message>
    <message>
        <source>监控：无消息多久算失联</source>
        <translation>Monitor: quiet time</translation>
    </message>
    <message>
        <source>远程监控</source>
        <translation>Remote monitoring</translation>
    </message>
    <message>
        <source>更改的语言在下次启动程序时生效。</source>
        <translation>A changed language takes effect the next time the program starts.</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>请填写 MQTT 服务器的地址</source>
        <translation>Enter the MQTT broker&apos;s address</translation>
    </message>
    <message>
        <source>与地址中的用户名 %1 不同</source>
        <translation>Differs from the user %1 in the address</translation>
    </message>
    <message>
        <source>用户名不能含有“:”“/”“?”“#”</source>
        <translation>A user name cannot contain &quot;:&quot;, &quot;/&quot;, &quot;?&quot; or &quot;#&quot;</translation>
    </message>
    <message>
        <source>地址无法使用：%1</source>
        <translation>The address cannot be used: %1</translation>
    </message>
    <message>
        <source>有密码时也请填写用户名</source>
        <translation>A password needs a user name too</translation>
    </message>
    <message>
        <source>已指定密码文件，密码从文件读取；请只填其中之一</source>
        <translation>A password file is given and the password is read from it; give only one of the two</translation>
    </message>
    <message>
        <source>密码未能保存到系统密钥库（%1），只用于本次运行</source>
        <translation>The password could not be kept in the system&apos;s secret store (%1); it is used for this run only</translation>
    </message>
    <message>
        <source>远程监控已关闭</source>
        <translation>Remote monitoring is off</translation>
    </message>
    <message>
        <source>要监控的 MQTT 服务器地址（mqtt:// 或 mqtts://）：</source>
        <translation>Address of the MQTT broker to monitor (mqtt:// or mqtts://):</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>远程监控（MQTT）和界面语言的设置，以及打开远程监控窗口</source>
        <translation>Settings for remote monitoring (MQTT) and the window&apos;s language, and the remote monitor</translation>
    </message>
</context>
<context>
    <name>parklane::SiteDialog</name>
    <message>
        <source>编辑站点</source>
        <translation>Edit site</translation>
    </message>
    <message>
        <source>车道名称</source>
        <translation>Lane name</translation>
    </message>
    <message>
        <source>摄像机地址</source>
        <translation>Camera address</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>视频模板</source>
        <translation>Video template</translation>
    </message>
    <message>
        <source>系统类型</source>
        <translation>System type</translation>
    </message>
    <message>
        <source>控制器地址</source>
        <translation>Controller address</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>添加车道</source>
        <translation>Add lane</translation>
    </message>
    <message>
        <source>删除车道</source>
        <translation>Remove lane</translation>
    </message>
    <message>
        <source>%1号车道</source>
        <translation>Lane %1</translation>
    </message>
    <message>
        <source>搜索摄像机…</source>
        <translation>Search for cameras…</translation>
    </message>
    <message>
        <source>在网络上搜索摄像机, 选中的作为新车道加入站点</source>
        <translation>Search the network for cameras; the chosen one joins the site as a new lane</translation>
    </message>
    <message>
        <source>站点名称</source>
        <translation>Site name</translation>
    </message>
    <message>
        <source>简易停车场</source>
        <translation>Simple car park</translation>
    </message>
    <message>
        <source>标准停车场</source>
        <translation>Standard car park</translation>
    </message>
    <message>
        <source>新车道 %1</source>
        <translation>New lane %1</translation>
    </message>
    <message>
        <source>第 %1 行车道：%2</source>
        <translation>Lane in row %1: %2</translation>
    </message>
</context>
<context>
    <name>parklane::SiteWindow</name>
    <message>
        <source>站点文件 %1 无法使用：
%2</source>
        <translation>The site file %1 cannot be used:
%2</translation>
    </message>
    <message>
        <source>站点</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>保存站点</source>
        <translation>Save site</translation>
    </message>
    <message>
        <source>打开站点</source>
        <translation>Open site</translation>
    </message>
    <message>
        <source>站点文件 (*.json);;所有文件 (*)</source>
        <translation>Site files (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>全部连接</source>
        <translation>Connect all</translation>
    </message>
    <message>
        <source>全部断开</source>
        <translation>Disconnect all</translation>
    </message>
    <message>
        <source>站点总览</source>
        <translation>Site overview</translation>
    </message>
    <message>
        <source>新建站点…</source>
        <translation>New site…</translation>
    </message>
    <message>
        <source>打开站点…</source>
        <translation>Open site…</translation>
    </message>
    <message>
        <source>编辑站点…</source>
        <translation>Edit site…</translation>
    </message>
    <message>
        <source>站点没有车道</source>
        <translation>The site has no lanes</translation>
    </message>
    <message>
        <source>站点文件 %1 在打开后已被修改。仍要用当前站点覆盖它吗？</source>
        <translation>The site file %1 has changed since it was opened. Overwrite it with the current site anyway?</translation>
    </message>
    <message>
        <source>1号入口</source>
        <translation>Entrance 1</translation>
    </message>
    <message>
        <source>车牌识别停车场调试程序</source>
        <translation>Car-park plate recognition console</translation>
    </message>
</context>
<context>
    <name>parklane::StreamAddress</name>
    <message>
        <source>视频地址是空的</source>
        <translation>the video address is empty</translation>
    </message>
    <message>
        <source>RTSP 传输方式只能是 transport=tcp 或 transport=udp</source>
        <translation>the RTSP transport must be transport=tcp or transport=udp</translation>
    </message>
    <message>
        <source>视频地址只能是 rtsp://、http://、https:// 或本机的文件</source>
        <translation>use rtsp://, http://, https:// or a local file path</translation>
    </message>
    <message>
        <source>摄像机IP是空的</source>
        <translation>the camera IP is empty</translation>
    </message>
</context>
<context>
    <name>parklane::StreamCamera</name>
    <message>
        <source>手动补拍</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>开闸</source>
        <translation>Open gate</translation>
    </message>
    <message>
        <source>手动抓图</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>手动抓图失败: 视频流还没有画面 (%1)</source>
        <translation>Snapshot failed: the video stream has no picture yet (%1)</translation>
    </message>
    <message>
        <source>手动抓图失败: %1x%2 的画面无法编码为 JPEG</source>
        <translation>Snapshot failed: the %1x%2 picture cannot be encoded as JPEG</translation>
    </message>
    <message>
        <source>手动抓图失败: %1x%2 的画面编码后有 %3 字节，抓图缓冲区只有 %4 字节</source>
        <translation>Snapshot failed: the %1x%2 picture is %3 bytes encoded, the snapshot buffer has only %4 bytes</translation>
    </message>
</context>
<context>
    <name>parklane::StreamSession</name>
    <message>
        <source>连接超时，服务器没有应答</source>
        <translation>connection timed out, the server does not answer</translation>
    </message>
    <message>
        <source>视频流中断，一直没有收到数据</source>
        <translation>the video stream stopped, no data has come</translation>
    </message>
    <message>
        <source>连接被拒绝</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>连接被对方断开</source>
        <translation>connection closed by the peer</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>connection timed out</translation>
    </message>
    <message>
        <source>主机不可达</source>
        <translation>host unreachable</translation>
    </message>
    <message>
        <source>网络不可达</source>
        <translation>network unreachable</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>没有访问权限</source>
        <translation>access denied</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>读取视频流出错</source>
        <translation>error reading the video stream</translation>
    </message>
    <message>
        <source>流是空的</source>
        <translation>the stream is empty</translation>
    </message>
    <message>
        <source>视频流已结束</source>
        <translation>the video stream has ended</translation>
    </message>
    <message>
        <source>不是视频流，或数据已损坏</source>
        <translation>not a video stream, or the data is damaged</translation>
    </message>
    <message>
        <source>流里没有视频</source>
        <translation>the stream has no video</translation>
    </message>
    <message>
        <source>服务器上没有这个流</source>
        <translation>the server has no such stream</translation>
    </message>
    <message>
        <source>不支持这种视频编码</source>
        <translation>this video codec is not supported</translation>
    </message>
    <message>
        <source>不支持这种地址</source>
        <translation>this kind of address is not supported</translation>
    </message>
    <message>
        <source>服务器拒绝了请求 (HTTP 400)</source>
        <translation>the server refused the request (HTTP 400)</translation>
    </message>
    <message>
        <source>需要用户名和密码 (HTTP 401)</source>
        <translation>a user name and password are needed (HTTP 401)</translation>
    </message>
    <message>
        <source>没有访问权限 (HTTP 403)</source>
        <translation>access denied (HTTP 403)</translation>
    </message>
    <message>
        <source>服务器上没有这个地址 (HTTP 404)</source>
        <translation>the server has no such address (HTTP 404)</translation>
    </message>
    <message>
        <source>服务器拒绝了请求 (HTTP 4xx)</source>
        <translation>the server refused the request (HTTP 4xx)</translation>
    </message>
    <message>
        <source>服务器出错 (HTTP 5xx)</source>
        <translation>server error (HTTP 5xx)</translation>
    </message>
</context>
<context>
    <name>parklane::StreamVideoFeed</name>
    <message>
        <source>正在连接 %1</source>
        <translation>Connecting to %1</translation>
    </message>
    <message>
        <source>无视频: %1，%2 秒后重试</source>
        <translation>No video: %1, retrying in %2 s</translation>
    </message>
    <message>
        <source>正在播放 %1x%2 %3 %4 (%5)</source>
        <translation>Playing %1x%2 %3 %4 (%5)</translation>
    </message>
    <message>
        <source>帧率未知</source>
        <translation>frame rate unknown</translation>
    </message>
    <message>
        <source>无视频: %1</source>
        <translation>No video: %1</translation>
    </message>
</context>
<context>
    <name>parklane::TfmVideoStream</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>默认 1</source>
        <translation>Default 1</translation>
    </message>
    <message>
        <source>默认 254</source>
        <translation>Default 254</translation>
    </message>
    <message>
        <source>摄像机的 IP 地址; 按回车连接</source>
        <translation>The camera&apos;s IP address; press Enter to connect</translation>
    </message>
    <message>
        <source>连接摄像机 (回车)</source>
        <translation>Connect to the camera (Enter)</translation>
    </message>
    <message>
        <source>断开与摄像机的连接</source>
        <translation>Disconnect from the camera</translation>
    </message>
    <message>
        <source>让摄像机对当前车辆再识别一次</source>
        <translation>Have the camera recognize the current vehicle once more</translation>
    </message>
    <message>
        <source>从摄像机抓一张图片并保存</source>
        <translation>Take a picture from the camera and save it</translation>
    </message>
    <message>
        <source>自检: 向控制器地址 1 依次发送语音、三行屏文字、语音三帧, 不读任何设置</source>
        <translation>Self-test: sends voice, 3-line screen text and voice frames to controller address 1, reading no settings</translation>
    </message>
    <message>
        <source>简易停车场: 显示屏和语音板直接接在摄像机串口上, 发送直连帧, 没有控制器</source>
        <translation>Simple car park: the screen and voice board hang directly on the camera&apos;s serial port; direct frames are sent, no controller</translation>
    </message>
    <message>
        <source>标准停车场: 所有帧经控制器转发 (55 D5 44 …), 可开关闸和读卡</source>
        <translation>Standard car park: all frames go through the controller (55 D5 44 …); gate and card reader can be used</translation>
    </message>
    <message>
        <source>显示屏代码; 不选时文字屏用 254, 标准停车场的数字屏用 250</source>
        <translation>Screen code; if none is chosen, text screens use 254 and the count screen of a standard car park uses 250</translation>
    </message>
    <message>
        <source>语音板地址 (简易停车场和真人语音用)</source>
        <translation>Voice board address (for simple car parks and recorded voice)</translation>
    </message>
    <message>
        <source>控制器地址 (标准停车场); 不选时为 1</source>
        <translation>Controller address (standard car park); 1 if none is chosen</translation>
    </message>
    <message>
        <source>剩余车位数: &quot;数字屏&quot;发送的文字</source>
        <translation>Free spaces: the text that &quot;Count screen&quot; sends</translation>
    </message>
    <message>
        <source>每秒向控制器发送一次读卡命令 (A2)</source>
        <translation>Send a read-card command (A2) to the controller every second</translation>
    </message>
    <message>
        <source>电子语音: 发送要播报的文字 (FD 语音块)</source>
        <translation>Speech: sends the text to be spoken (FD voice block)</translation>
    </message>
    <message>
        <source>真人语音: 发送语音代码, 空位补 00</source>
        <translation>Recorded voice: sends voice codes, empty places filled with 00</translation>
    </message>
    <message>
        <source>真人语音2: 发送车牌的语音代码, 空位补 F2</source>
        <translation>Recorded voice 2: sends the plate&apos;s voice codes, empty places filled with F2</translation>
    </message>
    <message>
        <source>一行屏: &quot;显示屏&quot;发送一行文字, 带屏代码</source>
        <translation>1-line screen: &quot;Screen&quot; sends one line of text, with the screen code</translation>
    </message>
    <message>
        <source>二行屏: &quot;显示屏&quot;发送两行文字</source>
        <translation>2-line screen: &quot;Screen&quot; sends two lines of text</translation>
    </message>
    <message>
        <source>三行屏: &quot;显示屏&quot;发送三行文字</source>
        <translation>3-line screen: &quot;Screen&quot; sends three lines of text</translation>
    </message>
    <message>
        <source>四行屏: &quot;显示屏&quot;发送四行文字 (仅简易停车场)</source>
        <translation>4-line screen: &quot;Screen&quot; sends four lines of text (simple car park only)</translation>
    </message>
    <message>
        <source>按屏类型向显示屏发送示例文字 (标准停车场经控制器, 命令 A6)</source>
        <translation>Send example text to the screen by screen type (standard car park through the controller, command A6)</translation>
    </message>
    <message>
        <source>按语音类型播报欢迎语音 (标准停车场经控制器, 命令 A7)</source>
        <translation>Play the welcome voice by voice type (standard car park through the controller, command A7)</translation>
    </message>
    <message>
        <source>按语音类型播报交费语音 (标准停车场经控制器, 命令 A7)</source>
        <translation>Play the payment voice by voice type (standard car park through the controller, command A7)</translation>
    </message>
    <message>
        <source>开闸: 标准停车场向控制器发送开闸命令 (D0), 简易停车场由摄像机开闸</source>
        <translation>Open gate: a standard car park sends the open-gate command (D0) to the controller; in a simple car park the camera opens the gate</translation>
    </message>
    <message>
        <source>关闸: 向控制器发送关闸命令 (D1), 仅标准停车场</source>
        <translation>Close gate: sends the close-gate command (D1) to the controller; standard car park only</translation>
    </message>
    <message>
        <source>向控制器发送读卡命令 (A2), 控制器以卡号或无卡应答; 仅标准停车场</source>
        <translation>Send the read-card command (A2) to the controller, which answers with a card number or no card; standard car park only</translation>
    </message>
    <message>
        <source>把剩余车位数发送到数字屏 (标准停车场经控制器, 命令 A6)</source>
        <translation>Send the number of free spaces to the count screen (standard car park through the controller, command A6)</translation>
    </message>
    <message>
        <source>最近识别到的车牌</source>
        <translation>The plates recognized last</translation>
    </message>
    <message>
        <source>摄像机的实时视频</source>
        <translation>The camera&apos;s live video</translation>
    </message>
    <message>
        <source>抓拍图片: 识别或抓图时的全景</source>
        <translation>Scene picture: the whole view at recognition or snapshot</translation>
    </message>
    <message>
        <source>车牌图片: 识别到的车牌特写</source>
        <translation>Plate picture: close-up of the recognized plate</translation>
    </message>
</context>
<context>
    <name>parklane::VideoClient</name>
    <message>
        <source>无视频</source>
        <translation>No video</translation>
    </message>
    <message>
        <source>无视频: %1</source>
        <translation>No video: %1</translation>
    </message>
</context>
<context>
    <name>parklane::VirtualCamera</name>
    <message>
        <source>车辆 %1 停在道闸前，立即识别</source>
        <translation>car %1 at the barrier for a recognition now</translation>
    </message>
    <message>
        <source>摄像机的道闸输出</source>
        <translation>the camera&apos;s gate output</translation>
    </message>
    <message>
        <source>虚拟摄像机</source>
        <translation>virtual camera</translation>
    </message>
    <message>
        <source>摄像机IP为空</source>
        <translation>the camera IP is empty</translation>
    </message>
</context>
<context>
    <name>parklane::VirtualLane</name>
    <message>
        <source>帧已忽略：%1</source>
        <translation>frame ignored: %1</translation>
    </message>
    <message>
        <source>没有字节</source>
        <translation>no bytes</translation>
    </message>
    <message>
        <source>不是显示屏帧</source>
        <translation>not a screen frame</translation>
    </message>
    <message>
        <source>不是语音帧</source>
        <translation>not a voice frame</translation>
    </message>
    <message>
        <source>不是车道设备的帧</source>
        <translation>not a lane frame</translation>
    </message>
    <message>
        <source>不是有效的控制器帧</source>
        <translation>not a valid controller frame</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>比任何车道设备的帧都长</source>
        <translation>longer than any lane frame</translation>
    </message>
    <message>
        <source>帧无法读取</source>
        <translation>the frame could not be read</translation>
    </message>
    <message>
        <source>控制器帧不完整</source>
        <translation>controller frame cut short</translation>
    </message>
    <message>
        <source>第 3 到 5 字节不是零</source>
        <translation>bytes 3 to 5 are not zero</translation>
    </message>
    <message>
        <source>长度字段与帧长不符</source>
        <translation>length field does not match the frame&apos;s size</translation>
    </message>
    <message>
        <source>帧头 CRC 错误</source>
        <translation>header CRC wrong</translation>
    </message>
    <message>
        <source>帧体 CRC 错误</source>
        <translation>body CRC wrong</translation>
    </message>
    <message>
        <source>命令字节不属于任何车道设备</source>
        <translation>command byte of no lane device</translation>
    </message>
    <message>
        <source>数据长度与命令不符</source>
        <translation>payload size does not fit the command</translation>
    </message>
    <message>
        <source>开闸参数为 0</source>
        <translation>gate-open argument 0</translation>
    </message>
    <message>
        <source>应答无法解码</source>
        <translation>reply could not be decoded</translation>
    </message>
    <message>
        <source>显示屏行缺少宽度标志</source>
        <translation>screen line without its width flag</translation>
    </message>
    <message>
        <source>显示屏行缺少结尾的 0D</source>
        <translation>screen line without its closing 0D</translation>
    </message>
    <message>
        <source>宽度标志与文字长度不符</source>
        <translation>width flag does not match the text&apos;s length</translation>
    </message>
    <message>
        <source>显示屏行数与帧内容不符</source>
        <translation>screen line count does not match the frame</translation>
    </message>
    <message>
        <source>多行屏的行号不按顺序</source>
        <translation>multi-line screen lines not numbered in order</translation>
    </message>
    <message>
        <source>显示屏帧没有文字行</source>
        <translation>screen frame without a line</translation>
    </message>
    <message>
        <source>语音帧不完整</source>
        <translation>voice frame cut short</translation>
    </message>
    <message>
        <source>既不是语音合成帧也不是语音代码帧</source>
        <translation>neither a speech frame nor a voice code frame</translation>
    </message>
    <message>
        <source>语音帧的结尾字节错误</source>
        <translation>voice frame&apos;s last byte wrong</translation>
    </message>
    <message>
        <source>语音数据的格式未知</source>
        <translation>voice payload of no known form</translation>
    </message>
    <message>
        <source>语音合成块不完整</source>
        <translation>speech block cut short</translation>
    </message>
    <message>
        <source>语音合成块的长度字段不符</source>
        <translation>speech block&apos;s length field wrong</translation>
    </message>
    <message>
        <source>语音合成块缺少 01 01 标记</source>
        <translation>speech block without its 01 01 marker</translation>
    </message>
    <message>
        <source>语音合成块的校验字节错误</source>
        <translation>speech block&apos;s check byte wrong</translation>
    </message>
    <message>
        <source>发给控制器 %1，本车道的控制器是 %2</source>
        <translation>addressed to controller %1, this lane&apos;s controller is %2</translation>
    </message>
    <message>
        <source>道闸已打开（参数 %1）</source>
        <translation>gate opened (argument %1)</translation>
    </message>
    <message>
        <source>道闸已关闭</source>
        <translation>gate closed</translation>
    </message>
    <message>
        <source>单字应答 (0xE3) 是控制器自己发出的应答</source>
        <translation>a word reply (0xE3) is the controller&apos;s own answer</translation>
    </message>
    <message>
        <source>命令 0x%1 不是本控制器认识的命令</source>
        <translation>command 0x%1 is not one this controller knows</translation>
    </message>
    <message>
        <source>帧里没有显示屏行</source>
        <translation>no screen line in the frame</translation>
    </message>
    <message>
        <source>显示屏 %1：“%2”</source>
        <translation>screen %1: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>多行屏：%1</source>
        <translation>screen lines: %1</translation>
    </message>
    <message>
        <source>%1 “%2”</source>
        <translation>%1 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>行号 %1 不是多行屏的行（1 到 %2）</source>
        <translation>line numbers %1 are not lines of the multi-line screen (1 to %2)</translation>
    </message>
    <message>
        <source>（跳过行号 %1：显示屏只有第 1 到 %2 行）</source>
        <translation> (line numbers %1 skipped: the screen has lines 1 to %2)</translation>
    </message>
    <message>
        <source>语音板 %1 不在本车道（本车道是语音板 %2）</source>
        <translation>voice board %1 is not on this lane (board %2 is)</translation>
    </message>
    <message>
        <source>语音播报：“%1”</source>
        <translation>announcement: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>语音播报（语音板 %1）：“%2”</source>
        <translation>announcement on board %1: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>（语音代码%1）</source>
        <translation> (voice codes%1)</translation>
    </message>
    <message>
        <source>卡应答 (0xA2，28 字节) 是控制器自己发出的应答</source>
        <translation>a card reply (0xA2 of 28 bytes) is the controller&apos;s own answer</translation>
    </message>
    <message>
        <source>读卡（参数 %1）：已发卡应答，卡号 %2</source>
        <translation>card read (argument %1): card reply sent, card %2</translation>
    </message>
    <message>
        <source>读卡（参数 %1）：读卡器处无卡，已发单字应答</source>
        <translation>card read (argument %1): no card at the reader, word reply sent</translation>
    </message>
    <message>
        <source>道闸已打开（%1）</source>
        <translation>gate opened (%1)</translation>
    </message>
    <message>
        <source>道闸已关闭（%1）</source>
        <translation>gate closed (%1)</translation>
    </message>
    <message>
        <source>读卡器处有卡 %1</source>
        <translation>card %1 at the reader</translation>
    </message>
    <message>
        <source>读卡器处无卡</source>
        <translation>no card at the reader</translation>
    </message>
    <message>
        <source>卡 %1 已从读卡器取走</source>
        <translation>card %1 taken from the reader</translation>
    </message>
    <message>
        <source>车辆 %1 停在道闸前</source>
        <translation>car %1 stopped at the barrier</translation>
    </message>
    <message>
        <source>车辆 %1 已驶过道闸</source>
        <translation>car %1 has driven through</translation>
    </message>
    <message>
        <source>车辆 %1 已离开</source>
        <translation>car %1 left</translation>
    </message>
</context>
<context>
    <name>parklane::discovery::CameraDiscovery</name>
    <message>
        <source>无法打开 UDP 端口：%1</source>
        <translation>Cannot open a UDP port: %1</translation>
    </message>
    <message>
        <source>没有可用于组播的网络接口</source>
        <translation>No network interface can be used for multicast</translation>
    </message>
    <message>
        <source>网络接口 %1 不存在、未启用或不支持组播</source>
        <translation>Network interface %1 does not exist, is down or does not support multicast</translation>
    </message>
    <message>
        <source>回复过大（%1 字节，最多 %2 字节）</source>
        <translation>reply too large (%1 bytes, at most %2 bytes)</translation>
    </message>
    <message>
        <source>回复不是对本次搜索的应答</source>
        <translation>the reply does not answer this search</translation>
    </message>
</context>
<context>
    <name>parklane::discovery::CameraQuery</name>
    <message>
        <source>+%1 秒</source>
        <translation>+%1 s</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>摄像机 %1 在 %2 秒内没有回答</source>
        <translation>Camera %1 did not answer within %2 s</translation>
    </message>
    <message>
        <source>摄像机 %1 的回复过大（最多 %2 字节），已拒绝</source>
        <translation>Camera %1: reply too large (at most %2 bytes), refused</translation>
    </message>
    <message>
        <source>摄像机 %1 要求转到 %2，未跟随</source>
        <translation>Camera %1 redirects to %2; not followed</translation>
    </message>
    <message>
        <source>摄像机 %1 需要用户名和密码</source>
        <translation>Camera %1 needs a user name and password</translation>
    </message>
    <message>
        <source>摄像机 %1：用户名或密码错误</source>
        <translation>Camera %1: wrong user name or password</translation>
    </message>
    <message>
        <source>摄像机 %1 要求以明文发送密码（HTTP Basic），未发送</source>
        <translation>Camera %1 asks for the password in clear text (HTTP Basic); not sent</translation>
    </message>
    <message>
        <source>摄像机 %1 无法访问：%2</source>
        <translation>Camera %1 cannot be reached: %2</translation>
    </message>
    <message>
        <source>摄像机 %1：%2</source>
        <translation>Camera %1: %2</translation>
    </message>
    <message>
        <source>摄像机 %1 没有媒体服务</source>
        <translation>Camera %1 has no media service</translation>
    </message>
    <message>
        <source>摄像机 %1 没有媒体配置</source>
        <translation>Camera %1 has no media profile</translation>
    </message>
</context>
<context>
    <name>parklane::discovery::Messages</name>
    <message>
        <source>服务地址无效</source>
        <translation>invalid service address</translation>
    </message>
    <message>
        <source>服务地址 %1 不是 http 或 https 地址，未使用</source>
        <translation>service address %1 is not an http or https address; not used</translation>
    </message>
    <message>
        <source>服务地址 %1 指向 %2 以外的主机，未使用</source>
        <translation>service address %1 points to a host other than %2; not used</translation>
    </message>
    <message>
        <source>回复不是 ProbeMatches</source>
        <translation>the reply is not ProbeMatches</translation>
    </message>
    <message>
        <source>回复中的设备没有端点地址，未使用</source>
        <translation>a device in the reply has no endpoint address; not used</translation>
    </message>
    <message>
        <source>设备 %1 没有可用的服务地址</source>
        <translation>device %1 has no usable service address</translation>
    </message>
    <message>
        <source>回复不是 SOAP 报文</source>
        <translation>the reply is not a SOAP message</translation>
    </message>
    <message>
        <source>摄像机报告错误：%1</source>
        <translation>the camera reports an error: %1</translation>
    </message>
    <message>
        <source>视频地址 %1 不是 rtsp 地址，未使用</source>
        <translation>video address %1 is not an rtsp address; not used</translation>
    </message>
    <message>
        <source>视频地址 %1 指向 %2 以外的主机，未使用</source>
        <translation>video address %1 points to a host other than %2; not used</translation>
    </message>
    <message>
        <source>视频地址 %1 不可用：%2</source>
        <translation>video address %1 cannot be used: %2</translation>
    </message>
</context>
<context>
    <name>parklane::discovery::Xml</name>
    <message>
        <source>回复过大（%1 字节，最多 %2 字节）</source>
        <translation>reply too large (%1 bytes, at most %2 bytes)</translation>
    </message>
    <message>
        <source>回复是空的</source>
        <translation>the reply is empty</translation>
    </message>
    <message>
        <source>回复含文档类型声明（DTD），已拒绝</source>
        <translation>the reply has a document type declaration (DTD); refused</translation>
    </message>
    <message>
        <source>回复含实体引用，已拒绝</source>
        <translation>the reply has entity references; refused</translation>
    </message>
    <message>
        <source>回复的元素过多或嵌套过深，已拒绝</source>
        <translation>the reply has too many elements or nests too deep; refused</translation>
    </message>
    <message>
        <source>回复不是有效的 XML：%1（第 %2 行）</source>
        <translation>the reply is not valid XML: %1 (line %2)</translation>
    </message>
    <message>
        <source>回复中没有元素</source>
        <translation>the reply has no elements</translation>
    </message>
</context>
<context>
    <name>parklane::journal::HistoryModel</name>
    <message>
        <source>错误</source>
        <translation>wrong</translation>
    </message>
    <message>
        <source>正确</source>
        <translation>right</translation>
    </message>
    <message>
        <source>场景</source>
        <translation>Scene</translation>
    </message>
    <message>
        <source>车牌图片</source>
        <translation>Plate picture</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>车牌</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>置信度</source>
        <translation>Confidence</translation>
    </message>
    <message>
        <source>触发响应</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>真实车牌</source>
        <translation>True plate</translation>
    </message>
    <message>
        <source>相机</source>
        <translation>Camera</translation>
    </message>
</context>
<context>
    <name>parklane::journal::HistoryWindow</name>
    <message>
        <source>历史记录 — %1</source>
        <translation>History — %1</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>车牌的一部分，如 京A</source>
        <translation>Part of a plate, such as 京A</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>车牌</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>查看图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>标记错误…</source>
        <translation>Mark wrong…</translation>
    </message>
    <message>
        <source>车牌记录文件是只读的，不能标记</source>
        <translation>The plate journal is read-only; reads cannot be marked</translation>
    </message>
    <message>
        <source>统计…</source>
        <translation>Statistics…</translation>
    </message>
    <message>
        <source>生成报告…</source>
        <translation>Make report…</translation>
    </message>
    <message>
        <source>共 %1 条记录</source>
        <translation>%1 reads</translation>
    </message>
    <message>
        <source>全部车道</source>
        <translation>All lanes</translation>
    </message>
    <message>
        <source>（未命名车道）</source>
        <translation>(unnamed lane)</translation>
    </message>
    <message>
        <source>标记错误</source>
        <translation>Mark wrong</translation>
    </message>
    <message>
        <source>识别为 %1。真实车牌（不知道可留空）：</source>
        <translation>Read as %1. True plate (empty when not known):</translation>
    </message>
    <message>
        <source>全部记录</source>
        <translation>All reads</translation>
    </message>
</context>
<context>
    <name>parklane::journal::ReportDetailsDialog</name>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>不填则用车牌记录里的车道名</source>
        <translation>Empty: the lane&apos;s name in the plate journal</translation>
    </message>
    <message>
        <source>姓名或单位</source>
        <translation>Name or company</translation>
    </message>
    <message>
        <source>写在报告首页的车道名称，例如“东门入口”</source>
        <translation>The lane&apos;s name on the first page, such as &quot;East gate entry&quot;</translation>
    </message>
    <message>
        <source>写在报告首页的安装调试人员</source>
        <translation>Who installed and commissioned the lane, on the first page</translation>
    </message>
    <message>
        <source>车道名称</source>
        <translation>Lane name</translation>
    </message>
    <message>
        <source>安装人员</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>记住这两项，再选择报告保存的位置</source>
        <translation>Remembers both, then asks where the report goes</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>不生成报告 (Esc)</source>
        <translation>Make no report (Esc)</translation>
    </message>
    <message>
        <source>报告首页写明车道和安装人员，下次生成报告时沿用。</source>
        <translation>The first page names the lane and the installer; both are kept for the next report.</translation>
    </message>
</context>
<context>
    <name>parklane::journal::ReportJob</name>
    <message>
        <source>正在读取车牌记录…</source>
        <translation>Reading the plate journal…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>正在读取车牌记录… %1 / %2</source>
        <translation>Reading the plate journal… %1 / %2</translation>
    </message>
    <message>
        <source>正在写入报告…</source>
        <translation>Writing the report…</translation>
    </message>
    <message>
        <source>报告已生成：
%1
%2</source>
        <translation>Report made:
%1
%2</translation>
    </message>
</context>
<context>
    <name>parklane::journal::StatisticsDialog</name>
    <message>
        <source>统计 — %1</source>
        <translation>Statistics — %1</translation>
    </message>
    <message>
        <source>正在统计…</source>
        <translation>Counting…</translation>
    </message>
    <message>
        <source>无法统计：</source>
        <translation>Cannot count: </translation>
    </message>
</context>
</TS>
